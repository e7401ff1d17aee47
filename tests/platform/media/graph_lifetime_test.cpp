// A graph that has played leaves nothing of itself behind once it is gone: the player makes one
// per song, and what one song's graph left held (its pipeline, every element in it, their
// buffers) added up over an evening of songs.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>

#include "media_test_support.h"
#include "platform/media/graph.h"
#include "platform/media/parts.h"

using namespace std::chrono_literals;

namespace {

// Counts the objects it watches that were finalized.
struct Finalized {
  std::atomic<int> count{0};
  void Watch(gpointer object) {
    g_object_weak_ref(G_OBJECT(object), [](gpointer self, GObject*) { ++static_cast<Finalized*>(self)->count; }, this);
  }
};

}  // namespace

TEST(MediaGraphLifetime, AGraphThatPlayedFreesItsPipelineAndItsPartsElements) {
  struct Case {
    const char* how;
    bool toTheEnd;
  } cases[] = {{"played to its end", true}, {"stopped while playing", false}};
  // Static: an object that outlived its check may still be finalized later, and count then.
  static Finalized counters[std::size(cases)];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Finalized& finalized = counters[&c - cases];
    int watched = 0;
    {
      media_test::ToneMeter meter;
      media_test::RecordingOwner owner;
      media::Graph graph{media_test::HeadlessWith(meter)};
      std::shared_ptr<media::Part> switcher = media::CreatePart("Audio Switcher");
      ASSERT_EQ(graph.AddPart(switcher, "Audio Switcher"), media::kOk);
      ASSERT_EQ(graph.RenderFile(media_test::WavTone(440, 1)), media::kOk);
      ASSERT_EQ(graph.SetNotifyWindow(&owner, media::kWmGraphNotify, 1), media::kOk);
      ASSERT_EQ(graph.Run(), media::kOk);
      if (c.toTheEnd) ASSERT_TRUE(owner.WaitFor(media::kWmGraphNotify, media::kEventComplete, 10s));
      else EXPECT_NE(meter.Dominant(0), 0);
      graph.Stop();
      graph.SetNotifyWindow(nullptr, 0, 0);
      // The pipeline and every element in it, the switcher's inputs and the decoders' insides too.
      finalized.Watch(graph.Pipeline());
      ++watched;
      GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(graph.Pipeline()));
      GValue item = G_VALUE_INIT;
      while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        finalized.Watch(g_value_get_object(&item));
        ++watched;
        g_value_reset(&item);
      }
      g_value_unset(&item);
      gst_iterator_free(elements);
      ASSERT_GT(watched, 5);
      switcher.reset();
    }
    EXPECT_EQ(finalized.count.load(), watched);
  }
}
