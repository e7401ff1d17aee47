/*
 * Binds a graph reader element to one song stream, held by reference.
 */
#include "shared/engine/song_source.h"

CSongSource::CSongSource(CSongStream& stream, media::StreamSubtype subtype)
    : media::AsyncReader(stream, subtype), stream_(stream) {}

CSongSource::~CSongSource() = default;
