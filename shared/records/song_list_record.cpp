/*
 * Registers each member of SongListRecord with a RecordBinding under its column number, 1 to 16 in
 * the column order of table Song; texts are bound as their fixed UTF-16 buffers, numbers by
 * address.
 */
#include "shared/records/song_list_record.h"

#include "platform/db/record_binding.h"

namespace zr::records {

void SongListRecord::Bind(db::RecordBinding& binding) {
  binding.BindText(1, SongID);
  binding.BindText(2, SrcCode);
  binding.BindText(3, Name);
  binding.BindText(4, Singer);
  binding.BindText(5, FileName);
  binding.BindInteger(6, &Lang);
  binding.BindInteger(7, &Type);
  binding.BindInteger(8, &HC);
  binding.BindInteger(9, &WordNum);
  binding.BindText(10, PY);
  binding.BindInteger(11, &DBCount);
  binding.BindInteger(12, &Hit);
  binding.BindInteger(13, &WavCount);
  binding.BindInteger(14, &WavType);
  binding.BindInteger(15, &WavValue);
  binding.BindInteger(16, &WavSpeed);
}

}  // namespace zr::records
