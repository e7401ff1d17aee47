/*
 * Checks the request queue three ways. Positional operations keep the order and refuse
 * out-of-range indices. The serials that PushBack returns follow their entry as the queue moves.
 * Contains matches a song only when both its id and its name are equal, case included.
 */
#include <gtest/gtest.h>

#include "player/queue/request_queue.h"

using zr::player::RequestQueue;
using zr::records::SongRecord;

namespace {

SongRecord Song(std::u16string id, std::u16string name) {
  SongRecord s;
  s.SongID = std::move(id);
  s.Name = std::move(name);
  return s;
}

// Joins the one-letter SongIDs so that a whole order compares as one string, e.g. "ZABCD".
std::u16string Ids(const RequestQueue& q) {
  std::u16string ids;
  for (const auto& e : q.Entries()) ids += e.Song.SongID;
  return ids;
}

TEST(RequestQueueTest, OperationsKeepOrderAndBounds) {
  RequestQueue q;
  for (const char16_t* id : {u"A", u"B", u"C", u"D"}) q.PushBack(Song(id, u"n"));
  q.PushFront(Song(u"Z", u"n"));
  EXPECT_EQ(Ids(q), u"ZABCD");

  struct Case {
    const char* what;
    // A member pointer lets MoveToFront and RemoveAt share one table; the signed index lets -1 be
    // tried.
    bool (RequestQueue::*op)(std::ptrdiff_t);
    std::ptrdiff_t index;
    bool done;
    std::u16string after;
  };
  // The rows run in order on one queue, each starting from the row above. Moving index 3 of
  // "ZABCD" (C) gives "CZABD". Removing index 4 (D) leaves four entries, so the next index 4 is
  // out of range and must fail.
  const Case cases[] = {
      {"move the fourth to the front", &RequestQueue::MoveToFront, 3, true, u"CZABD"},
      {"move with index = count", &RequestQueue::MoveToFront, 5, false, u"CZABD"},
      {"move with -1", &RequestQueue::MoveToFront, -1, false, u"CZABD"},
      {"move the head", &RequestQueue::MoveToFront, 0, true, u"CZABD"},
      {"remove the last", &RequestQueue::RemoveAt, 4, true, u"CZAB"},
      {"remove with index = count", &RequestQueue::RemoveAt, 4, false, u"CZAB"},
      {"remove with -1", &RequestQueue::RemoveAt, -1, false, u"CZAB"},
      {"remove the second", &RequestQueue::RemoveAt, 1, true, u"CAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ((q.*c.op)(c.index), c.done);
    EXPECT_EQ(Ids(q), c.after);
  }
  EXPECT_EQ(q.PopFront()->SongID, u"C");
  EXPECT_EQ(Ids(q), u"AB");
  q.Clear();
  // After Clear, PopFront gives an empty optional and RemoveAt(0) reports false.
  EXPECT_FALSE(q.PopFront().has_value());
  EXPECT_FALSE(q.RemoveAt(0));
}

TEST(RequestQueueTest, SerialsFollowTheirEntryAsTheQueueMoves) {
  RequestQueue q;
  const auto a = q.PushBack(Song(u"A", u"n"));
  const auto b = q.PushBack(Song(u"B", u"n"));
  const auto c = q.PushBack(Song(u"C", u"n"));
  EXPECT_EQ(q.IndexOf(c), 2u);
  q.PopFront();  // the player took A meanwhile
  // A popped entry's serial no longer has an index.
  EXPECT_EQ(q.IndexOf(a), std::nullopt);
  EXPECT_EQ(q.IndexOf(c), 1u);
  q.MoveToFront(1);
  EXPECT_EQ(q.IndexOf(c), 0u);
  EXPECT_EQ(q.IndexOf(b), 1u);
  // The same song queued twice is two entries with two serials.
  const auto c2 = q.PushBack(Song(u"C", u"n"));
  EXPECT_NE(c2, c);
  EXPECT_EQ(q.IndexOf(c2), 2u);
}

TEST(RequestQueueTest, ContainsComparesIdAndNameExactly) {
  RequestQueue q;
  q.PushBack(Song(u"01234", u"Love"));
  struct Case {
    std::u16string id, name;
    bool found;
  };
  // The lower-case name, the longer name and the id without its leading zero all miss, so none of
  // the comparisons trims or folds case.
  for (const Case& c : {Case{u"01234", u"Love", true}, Case{u"01234", u"love", false},
                        Case{u"01234", u"Love2", false}, Case{u"1234", u"Love", false}}) {
    EXPECT_EQ(q.Contains(Song(c.id, c.name)), c.found);
  }
}

}  // namespace
