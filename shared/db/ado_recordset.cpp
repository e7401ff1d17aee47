/*
 * Wraps a shared db::Recordset opened through the db::Connection of connection_, giving integer
 * results: 1 or 0 for actions, and -1 for counts and positions when the recordset is not open.
 * Open, Close and Attach keep one recordset and clear any record binding. Field access goes by
 * name through FieldIndex, so a missing field fails just like a closed recordset. Long binary
 * fields are written with one AppendChunk and read back in pieces of kChunkSize bytes. The text
 * getters show a reconnect prompt when the recordset is closed.
 */
#include "shared/db/ado_recordset.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/system/message_box.h"
#include "shared/db/ado_connection.h"
#include "shared/db/variant_convert.h"

namespace zr {
namespace {

// Bytes asked for per GetChunk call when reading a long field.
constexpr std::size_t kChunkSize = 100;

}  // namespace

CAdoRecordset::CAdoRecordset() : recordset_(std::make_shared<db::Recordset>()) {}

CAdoRecordset::~CAdoRecordset() { Release(); }

int CAdoRecordset::Open(std::u16string_view source, int options, int cursor_type, int lock_type) {
  if (!source.empty()) source_ = source;
  // An empty source reuses the last one; both a connection and its live connection object are
  // needed.
  if (!connection_ || !recordset_ || source_.empty()) return 0;
  if (recordset_->IsOpen()) Close();
  const db::Connection* connection = connection_->Object();
  if (!connection) return 0;
  binding_ = nullptr;
  return recordset_->Open(*connection, source_, options, cursor_type, lock_type) ? 1 : 0;
}

void CAdoRecordset::Close() {
  if (recordset_ && recordset_->IsOpen()) {
    // A pending add or edit is cancelled before the recordset closes.
    if (recordset_->EditMode() != db::kEditNone) recordset_->CancelUpdate();
    recordset_->Close();
  }
  binding_ = nullptr;
}

void CAdoRecordset::Release() {
  Close();
  recordset_.reset();
}

std::shared_ptr<db::Recordset> CAdoRecordset::Attach(std::shared_ptr<db::Recordset> recordset) {
  Close();
  // A null recordset leaves the current one in place, now closed, and returns null.
  if (!recordset) return nullptr;
  recordset_ = std::move(recordset);
  return recordset_;
}

int CAdoRecordset::IsOpen() const { return recordset_ && recordset_->IsOpen() ? 1 : 0; }

long CAdoRecordset::GetState() const { return recordset_ ? recordset_->State() : -1; }

int CAdoRecordset::GetEditMode() const { return recordset_ ? recordset_->EditMode() : db::kEditNone; }

long CAdoRecordset::GetRecordCount() {
  if (!IsOpen()) return -1;
  const long count = recordset_->RecordCount();
  if (count >= 0) return count;
  // No count from the cursor: walk the rows and come back.
  const long position = GetAbsolutePosition();
  long walked = 0;
  MoveFirst();
  while (!IsEOF()) {
    ++walked;
    if (!MoveNext()) break;  // a move that fails would never reach the end
  }
  SetAbsolutePosition(position);
  return walked;
}

long CAdoRecordset::GetFieldCount() const { return IsOpen() ? recordset_->FieldCount() : -1; }

int CAdoRecordset::IsEOF() const { return !IsOpen() || recordset_->IsEof() ? 1 : 0; }

int CAdoRecordset::MoveFirst() { return IsOpen() && recordset_->MoveFirst() ? 1 : 0; }

int CAdoRecordset::MoveNext() { return IsOpen() && recordset_->MoveNext() ? 1 : 0; }

int CAdoRecordset::Move(long count, const db::Variant& start) {
  if (!IsOpen()) return 0;
  return recordset_->Move(count, VariantToLong(start)) ? 1 : 0;
}

long CAdoRecordset::GetAbsolutePosition() const { return IsOpen() ? recordset_->AbsolutePosition() : -1; }

int CAdoRecordset::SetAbsolutePosition(long position) {
  return IsOpen() && recordset_->SetAbsolutePosition(position) ? 1 : 0;
}

int CAdoRecordset::AddNew() { return IsOpen() && recordset_->AddNew() ? 1 : 0; }

int CAdoRecordset::Update() {
  if (!IsOpen()) return 0;
  // A failed Update cancels the edit, so the record leaves edit mode either way.
  if (recordset_->Update()) return 1;
  recordset_->CancelUpdate();
  return 0;
}

int CAdoRecordset::CancelUpdate() {
  if (!recordset_) return 0;
  // A closed recordset has no edit, which counts as cancelled.
  if (!recordset_->IsOpen()) return 1;  // nothing to cancel
  return recordset_->CancelUpdate() ? 1 : 0;
}

int CAdoRecordset::Delete(int affect) { return IsOpen() && recordset_->Delete(affect) ? 1 : 0; }

std::optional<db::Fields> CAdoRecordset::GetFields() {
  if (!IsOpen()) return std::nullopt;
  return db::Fields(recordset_);
}

std::optional<db::Field> CAdoRecordset::GetField(std::u16string_view name) {
  const int index = FieldIndex(name);
  if (index < 0) return std::nullopt;
  recordset_->RestartChunks();  // a freshly fetched field reads from its start
  return db::Field(recordset_, index);
}

int CAdoRecordset::FieldIndex(std::u16string_view name) const {
  if (!IsOpen()) return -1;
  return recordset_->FindField(name);
}

long CAdoRecordset::GetFieldAttributes(std::u16string_view name) {
  const int index = FieldIndex(name);
  return index < 0 ? -1 : recordset_->Info(index)->attributes;
}

long CAdoRecordset::GetFieldActualSize(std::u16string_view name) {
  const int index = FieldIndex(name);
  return index < 0 ? -1 : recordset_->ActualSize(index);
}

int CAdoRecordset::PutValue(std::u16string_view name, const db::Variant& value) {
  const int index = FieldIndex(name);
  return index >= 0 && recordset_->SetValue(index, value) ? 1 : 0;
}

int CAdoRecordset::PutLong(std::u16string_view name, std::int32_t value) {
  return PutValue(name, db::Variant::I4(value));
}

int CAdoRecordset::PutDate(std::u16string_view name, const db::DateTime& value) {
  // An invalid date is stored as an empty variant.
  return PutValue(name, value.valid ? db::Variant::Date(value.value) : db::Variant());
}

int CAdoRecordset::PutString(std::u16string_view name, std::u16string_view text) {
  // An empty text is stored as Null, not as an empty string.
  return PutValue(name, text.empty() ? db::Variant::Null() : db::Variant::Text(std::u16string(text)));
}

int CAdoRecordset::PutText(std::u16string_view name, const char16_t* text) {
  return PutString(name, text ? std::u16string_view(text) : std::u16string_view());
}

int CAdoRecordset::GetLong(std::u16string_view name, std::int32_t& value) {
  // value is 0 whenever the call returns 0.
  value = 0;
  if (IsEOF()) return 0;
  const int index = FieldIndex(name);
  if (index < 0) return 0;
  auto v = recordset_->Value(index);
  if (!v) return 0;
  value = VariantToLong(*v);
  return 1;
}

// Returns 1 after showing the reconnect message when closed; GetText and GetTextAt call it,
// GetLong does not.
int CAdoRecordset::PromptWhenClosed() const {
  if (IsOpen()) return 0;
  system::ShowMessageBox(u"数据库可能已经断开,\r\n请重新连接、然后重试.", u"提示",
                         static_cast<unsigned>(system::kMbOk) | system::kMbIconInformation);
  return 1;
}

int CAdoRecordset::GetText(std::u16string_view name, std::u16string& text) {
  if (PromptWhenClosed() || IsEOF()) return 0;
  const int index = FieldIndex(name);
  if (index < 0) return 0;
  auto v = recordset_->Value(index);
  if (!v) return 0;
  text = VariantToText(*v);
  return 1;
}

int CAdoRecordset::GetTextAt(int index, std::u16string& text) {
  if (PromptWhenClosed()) return 0;
  if (index < 0 || index >= GetFieldCount() || IsEOF()) return 0;
  auto v = recordset_->Value(index);
  if (!v) return 0;
  text = VariantToText(*v);
  return 1;
}

int CAdoRecordset::GetTextTo(std::u16string_view name, std::span<char16_t> buffer) {
  std::u16string text;
  if (!GetText(name, text) || buffer.empty()) return 0;
  // One element is kept for the terminator: a 5-element buffer takes "abcdefg" as "abcd".
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), n, buffer.begin());
  buffer[n] = u'\0';
  return 1;
}

int CAdoRecordset::PutBinary(std::u16string_view name, std::span<const std::uint8_t> bytes) {
  const long attributes = GetFieldAttributes(name);
  // Only fields with the long attribute take binary data; an unknown field gives -1 and fails
  // here.
  if (attributes == -1 || !(attributes & db::kFldLong)) return 0;
  auto field = GetField(name);
  if (!field) return 0;
  return AppendChunkTo(std::move(*field), bytes);
}

int CAdoRecordset::PutFile(std::u16string_view name, const std::filesystem::path& file) {
  const long attributes = GetFieldAttributes(name);
  if (attributes == -1 || !(attributes & db::kFldLong)) return 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A negative position from tellg means the size could not be found.
  if (size < 0) return 0;
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) return 0;  // stored only when read whole
  return PutBinary(name, bytes);
}

int CAdoRecordset::GetBinary(std::u16string_view name, std::span<std::uint8_t> buffer) {
  const long attributes = GetFieldAttributes(name);
  if (attributes == -1 || !(attributes & db::kFldLong)) return 0;
  auto field = GetField(name);
  if (!field) return 0;
  return GetChunkFrom(std::move(*field), buffer);
}

int CAdoRecordset::AppendChunkTo(db::Field field, std::span<const std::uint8_t> bytes) {
  return field.AppendChunk(db::Variant::Bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) ? 1 : 0;
}

int CAdoRecordset::GetChunkFrom(db::Field field, std::span<std::uint8_t> buffer) {
  // Reads until ActualSize bytes are copied: 250 bytes come as pieces of 100, 100 and 50.
  const long size = field.ActualSize();
  if (size < 0) return 0;
  std::size_t copied = 0;
  while (copied < static_cast<std::size_t>(size)) {
    auto chunk = field.GetChunk(static_cast<long>(kChunkSize));
    if (!chunk || !chunk->IsByteArray()) return 0;
    const auto& bytes = chunk->Bytes();
    if (bytes.empty()) return 0;  // no progress: the value is shorter than its size said
    // At most kChunkSize bytes of each piece are used, even if the field returns more.
    for (std::size_t k = 0; k < bytes.size() && k < kChunkSize; ++k) {
      if (copied == buffer.size()) return 1;  // the buffer is full: the rest is not copied
      buffer[copied++] = bytes[k];
    }
  }
  return 1;
}

int CAdoRecordset::BindRecord(db::RecordBinding& binding) {
  if (!IsOpen()) return 0;
  // Only the pointer is kept, so the binding must outlive its use; Open and Close clear it.
  binding_ = &binding;
  recordset_->SetBinding(binding_);
  return 1;
}

}  // namespace zr
