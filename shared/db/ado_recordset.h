// A recordset on a CAdoConnection: one query or table, walked row by row, fields read and
// written by name. No operation throws: failures are the results below. The text getters alone
// speak to the user, with one prompt, when called on a recordset that is not open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/field.h"
#include "platform/db/record_binding.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"

namespace zr {

class CAdoConnection;

class CAdoRecordset {
 public:
  CAdoRecordset();
  virtual ~CAdoRecordset();
  CAdoRecordset(const CAdoRecordset&) = delete;
  CAdoRecordset& operator=(const CAdoRecordset&) = delete;

  /// The connection Open runs on (not owned; it must outlive the recordset).
  void SetConnection(CAdoConnection* connection) { connection_ = connection; }
  CAdoConnection* GetConnection() const { return connection_; }

  /// Runs SQL text (options 1) or opens a table (options 2); an empty `source` reruns the last
  /// one. An open recordset is closed first (dropping a pending edit). A statement without rows
  /// runs and leaves the recordset closed. 1 on success, 0 on failure.
  int Open(std::u16string_view source, int options = db::kCmdText, int cursor_type = db::kOpenStatic,
           int lock_type = db::kLockOptimistic);
  /// Drops a pending edit and closes.
  void Close();
  /// Closes, then drops the recordset object; only Attach gives it a new one.
  void Release();
  /// Closes this recordset; with a null `recordset` returns null and keeps its own object,
  /// otherwise takes `recordset` in place of its own and returns it.
  std::shared_ptr<db::Recordset> Attach(std::shared_ptr<db::Recordset> recordset);

  int IsOpen() const;
  /// 1 open, 0 closed, -1 without a recordset object.
  long GetState() const;
  int GetEditMode() const;
  /// The number of rows; when the cursor has no count, counted by walking (the current row is
  /// kept). -1 on failure.
  long GetRecordCount();
  long GetFieldCount() const;
  /// Nonzero past the last row, and also when closed or without a recordset object.
  int IsEOF() const;
  int MoveFirst();
  int MoveNext();
  /// Moves `count` rows from the bookmark `start` (VT_I4 0 current, 1 first, 2 last).
  int Move(long count, const db::Variant& start);
  long GetAbsolutePosition() const;
  int SetAbsolutePosition(long position);

  int AddNew();
  /// Stores the pending edit; on failure the edit is dropped and 0 returned.
  int Update();
  int CancelUpdate();
  int Delete(int affect = db::kAffectCurrent);

  std::optional<db::Fields> GetFields();
  std::optional<db::Field> GetField(std::u16string_view name);
  long GetFieldAttributes(std::u16string_view name);
  long GetFieldActualSize(std::u16string_view name);

  int PutValue(std::u16string_view name, const db::Variant& value);
  int PutLong(std::u16string_view name, std::int32_t value);
  int PutInt(std::u16string_view name, std::int32_t value) { return PutLong(name, value); }
  /// VT_DATE for a valid value, VT_EMPTY otherwise.
  int PutDate(std::u16string_view name, const db::DateTime& value);
  /// The text, or NULL when it is empty.
  int PutString(std::u16string_view name, std::u16string_view text);
  int PutText(std::u16string_view name, const char16_t* text);

  /// Through VariantToLong; on failure `value` is 0 and the result 0.
  int GetLong(std::u16string_view name, std::int32_t& value);
  int GetInt(std::u16string_view name, std::int32_t& value) { return GetLong(name, value); }
  /// Through VariantToText; on failure `text` is left as it was.
  int GetText(std::u16string_view name, std::u16string& text);
  int GetTextAt(int index, std::u16string& text);
  /// As GetText into `buffer`: cut to its size minus one, always zero-terminated (an empty buffer
  /// gets nothing and the result is 0).
  int GetTextTo(std::u16string_view name, std::span<char16_t> buffer);

  /// The bytes as the whole value of a long binary field; 0 when the field is not long.
  int PutBinary(std::u16string_view name, std::span<const std::uint8_t> bytes);
  /// The whole content of `file` as PutBinary stores it.
  int PutFile(std::u16string_view name, const std::filesystem::path& file);
  /// Copies the value of a long binary field into `buffer`, cut at its size.
  int GetBinary(std::u16string_view name, std::span<std::uint8_t> buffer);
  /// Appends `bytes` to the field in one chunk.
  int AppendChunkTo(db::Field field, std::span<const std::uint8_t> bytes);
  /// Reads the field's value in chunks of 100 bytes into `buffer`; 1 when the whole value or a
  /// full buffer was copied.
  int GetChunkFrom(db::Field field, std::span<std::uint8_t> buffer);

  /// Binds `binding` (which must outlive the binding) to the open recordset: every move refreshes
  /// the bound members. Closing or reopening ends the binding.
  int BindRecord(db::RecordBinding& binding);

  /// The recordset object, null after Release.
  const std::shared_ptr<db::Recordset>& Object() const { return recordset_; }

 private:
  int PromptWhenClosed() const;
  int FieldIndex(std::u16string_view name) const;

  CAdoConnection* connection_ = nullptr;
  std::shared_ptr<db::Recordset> recordset_;
  std::u16string source_;
  const db::RecordBinding* binding_ = nullptr;
};

}  // namespace zr
