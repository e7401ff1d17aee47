/*
 * Defines a GstBaseSrc subclass, registered in-process as "zrasyncsrc", that serves an
 * IAsyncStream by byte offset. The element holds only a pointer to the stream, which
 * MakeAsyncSourceElement sets after creation. basesrc calls GetSize for the length and Fill for
 * each block it wants, and Fill moves the stream's pointer and reads while holding the stream's
 * lock. If no stream has been set, both calls fail.
 */
#include "platform/media/async_source_element.h"

#include <gst/base/gstbasesrc.h>

// The element is C-library code: a GObject type whose instance holds a borrowed stream pointer.

namespace {

// The base instance must come first, because GObject lays out a subclass's instance after its
// parent's.
struct ZrAsyncSrc {
  GstBaseSrc parent;
  media::IAsyncStream* stream;
};

struct ZrAsyncSrcClass {
  GstBaseSrcClass parent_class;
};

GType zr_async_src_get_type();
G_DEFINE_TYPE(ZrAsyncSrc, zr_async_src, GST_TYPE_BASE_SRC)

ZrAsyncSrc* Self(GstBaseSrc* src) { return reinterpret_cast<ZrAsyncSrc*>(src); }

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

gboolean GetSize(GstBaseSrc* src, guint64* size) {
  media::IAsyncStream* stream = Self(src)->stream;
  if (!stream) return FALSE;
  const std::int64_t length = stream->Size(nullptr);
  // A negative length reports the size as unknown.
  if (length < 0) return FALSE;
  *size = static_cast<guint64>(length);
  return TRUE;
}

GstFlowReturn Fill(GstBaseSrc* src, guint64 offset, guint length, GstBuffer* buffer) {
  media::IAsyncStream* stream = Self(src)->stream;
  if (!stream) return GST_FLOW_ERROR;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  long got = 0;
  // Held across both calls so that no other reader can move the pointer between the jump and the
  // read.
  stream->Lock();
  media::HResult hr = stream->SetPointer(static_cast<std::int64_t>(offset));
  const bool inside = hr == media::kOk;
  if (inside) hr = stream->Read(map.data, static_cast<long>(length), false, &got);
  stream->Unlock();
  gst_buffer_unmap(buffer, &map);
  // An offset outside the stream ends the stream instead of failing it.
  if (!inside) return GST_FLOW_EOS;
  if (!media::Succeeded(hr)) {
    // Data the stream cannot serve ends the stream with an error instead of passing silence on.
    GST_ELEMENT_ERROR(src, RESOURCE, READ, ("song data could not be read"),
                      ("read of %u bytes at %" G_GUINT64_FORMAT " failed", length, offset));
    return GST_FLOW_ERROR;
  }
  // A read near the end shortens the buffer. For example, 4096 bytes asked at 4096 of a 6000-byte
  // stream give 1904 bytes ending at 6000, and the next call at 6000 reads nothing and ends the
  // stream.
  if (got <= 0) return GST_FLOW_EOS;
  gst_buffer_set_size(buffer, got);
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + static_cast<guint64>(got);
  return GST_FLOW_OK;
}

void zr_async_src_class_init(ZrAsyncSrcClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &srcTemplate);
  gst_element_class_set_static_metadata(element, "Song stream source", "Source",
                                        "Serves a song stream by position", "zr");
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->is_seekable = IsSeekable;
  base->get_size = GetSize;
  base->fill = Fill;
}

void zr_async_src_init(ZrAsyncSrc* self) {
  self->stream = nullptr;
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
  // The length may change while playing (a track switch), so basesrc asks again when it matters.
  gst_base_src_set_dynamic_size(GST_BASE_SRC(self), TRUE);
}

}  // namespace

namespace media {

void RegisterAsyncSourceElement() {
  gst_element_register(nullptr, "zrasyncsrc", GST_RANK_NONE, zr_async_src_get_type());
}

GstElement* MakeAsyncSourceElement(IAsyncStream& stream) {
  GstElement* element = gst_element_factory_make("zrasyncsrc", nullptr);
  if (element) reinterpret_cast<ZrAsyncSrc*>(element)->stream = &stream;
  return element;
}

}  // namespace media
