/*
 * Powers the computer off in one of two ways: by running the command named in the environment
 * variable, or by calling logind's PowerOff method on the system bus. Both paths report failures
 * on standard error and return false. unique_ptr deleters release the GLib objects that either
 * path obtains.
 */
#include "platform/system/power_off.h"

#include <gio/gio.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace zr::system {
namespace {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ArgvFree {
  void operator()(gchar** argv) const { g_strfreev(argv); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of raw and frees it; a null error prints "failed". It always returns false, so
// callers can return its result directly.
bool Report(const char* what, GError* raw) {
  ErrorPtr error(raw);
  std::cerr << "power-off: " << what << ": " << (error ? error->message : "failed") << "\n";
  return false;
}

bool RunCommand(const char* commandLine) {
  gchar** rawArgv = nullptr;
  GError* error = nullptr;
  if (!g_shell_parse_argv(commandLine, nullptr, &rawArgv, &error)) return Report("command", error);
  std::unique_ptr<gchar*, ArgvFree> argv(rawArgv);
  gint status = 0;
  // G_SPAWN_SEARCH_PATH looks the program up in PATH. Its output is not captured, and the call
  // waits for the program to end.
  if (!g_spawn_sync(nullptr, argv.get(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    &error)) {
    return Report("command", error);
  }
  // A non-zero exit, or death by a signal, counts as failure.
  if (!g_spawn_check_wait_status(status, &error)) return Report("command", error);
  return true;
}

bool AskLogind() {
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
  if (!bus) return Report("system bus", error);
  // Not interactive: logind refuses rather than asking the user for a password.
  std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PowerOff",
      g_variant_new("(b)", FALSE), nullptr, G_DBUS_CALL_FLAGS_NONE, 25000, nullptr, &error));
  // The call waits at most 25000 ms for a reply; no reply, or an error reply, is a failure.
  if (!reply) return Report("logind", error);
  return true;
}

}  // namespace

bool PowerOff() {
  // A variable that is set, even to an empty value, selects the command path, and logind is not
  // asked.
  if (const char* command = std::getenv(kPowerOffCommandVariable)) return RunCommand(command);
  return AskLogind();
}

}  // namespace zr::system
