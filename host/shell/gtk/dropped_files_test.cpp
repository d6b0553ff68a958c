// Tests of the drag tracking behind file drops, with real drag contexts of GDK.
#include "dropped_files.hpp"

#include <gtest/gtest.h>

using namespace velunor::shell;

namespace {

using strings = std::vector<std::string>;

GdkDragContext* new_drag()
{
    return GDK_DRAG_CONTEXT(g_object_new(GDK_TYPE_DRAG_CONTEXT, nullptr));
}

const gchar* const files[] = {"file:///tmp/drop%20me.txt", "file:///tmp/%E4%BD%A0%22.txt", "https://example.com/x",
                              nullptr};
const gchar* const other_files[] = {"file:///tmp/other.txt", nullptr};

} // namespace

TEST(dropped_files_test, drop_takes_the_paths_of_its_own_drag_once)
{
    dropped_files dropped;
    gobject<GdkDragContext> drag{new_drag()};
    dropped.receive(drag.get(), files);
    // A target without URIs of the same drag keeps them.
    dropped.receive(drag.get(), nullptr);
    EXPECT_EQ(dropped.take(drag.get()), (strings{"/tmp/drop me.txt", "/tmp/\xE4\xBD\xA0\".txt"}));
    EXPECT_EQ(dropped.take(drag.get()), strings{});
    EXPECT_FALSE(dropped.holding());
}

TEST(dropped_files_test, new_drag_forgets_the_last_one_even_without_files)
{
    dropped_files dropped;
    gobject<GdkDragContext> first{new_drag()};
    gobject<GdkDragContext> second{new_drag()};
    dropped.receive(first.get(), files);
    dropped.receive(second.get(), nullptr);
    EXPECT_EQ(dropped.take(second.get()), strings{});
    EXPECT_EQ(dropped.take(first.get()), strings{});
    dropped.receive(first.get(), files);
    dropped.receive(second.get(), other_files);
    EXPECT_EQ(dropped.take(first.get()), strings{});
    EXPECT_EQ(dropped.take(second.get()), strings{"/tmp/other.txt"});
    EXPECT_EQ(dropped.take(nullptr), strings{});
}

TEST(dropped_files_test, drag_that_goes_without_dropping_takes_its_paths_with_it)
{
    dropped_files dropped;
    GdkDragContext* left = new_drag();
    const void* address = left;
    dropped.receive(left, files);
    ASSERT_TRUE(dropped.holding());
    g_object_unref(left);
    EXPECT_FALSE(dropped.holding());
    // A later drag is a new one, even at the address the left one had: without files it drops none.
    gobject<GdkDragContext> later{new_drag()};
    dropped.receive(later.get(), nullptr);
    EXPECT_EQ(dropped.take(later.get()), strings{}) << (later.get() == address ? "at the same address" : "");
}
