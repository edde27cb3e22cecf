// The engine's web source (webkitwebsrc) takes a response that ends early for
// the end of the file: a connection that drops in the middle of a film ("Load
// finished" at 30 % of a file whose size the server gave) becomes an end of
// stream, and the film stands still for good at that point, never asking again.
// A request that fails before its first byte (the server away) posts an error
// for the page and leaves the source waiting for an answer that never comes.
//
// Here the source's class has its reading and its messages pass through two
// filters. A reading that ends short of what the server said it would send
// pauses the source instead (as a flush does, so no end of stream goes on), and
// the rest is asked for from where the data stopped, by the same byte seek a
// demuxer makes. Tries that fail are repeated with a growing pause for a minute,
// their errors held back; the first data that flows ends it. After a minute the
// end of the data and the last error go on, as they would have at once.
#include "platform/media/web_process/web_source_resume.h"

#include <gst/base/gstbasesrc.h>
#include <gst/base/gstpushsrc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "app/media/web_source_resume.h"
#include "platform/media/web_process/element_kind.h"

namespace quillora::web_process {
namespace {

using Clock = std::chrono::steady_clock;

// Kept on each web source for as long as it lives.
struct Resume {
    std::mutex lock;
    std::atomic<bool> active{false};  // a cut download is being made good
    unsigned attempts = 0;
    bool try_pending = false;
    Clock::time_point cut_at;
    // What the source posted about the cut, to post after all if the rest never
    // comes: its error and its note that its data ended.
    GstMessage* held_error = nullptr;
    GstMessage* held_end = nullptr;
};

void release_held(Resume& resume) {
    g_clear_pointer(&resume.held_error, gst_message_unref);
    g_clear_pointer(&resume.held_end, gst_message_unref);
}

void free_resume(gpointer data) {
    auto* resume = static_cast<Resume*>(data);
    release_held(*resume);
    delete resume;
}

GQuark resume_quark() {
    static const GQuark quark = g_quark_from_static_string("quillora-web-source-resume");
    return quark;
}

Resume* resume_of(GstElement* element) {
    return static_cast<Resume*>(g_object_get_qdata(G_OBJECT(element), resume_quark()));
}

using PostMessage = gboolean (*)(GstElement*, GstMessage*);
PostMessage post_as_the_source = nullptr;

// A request for the rest, due when its pause is over.
struct Try {
    GstElement* source;   // a reference of its own
    std::uint64_t start;  // the segment's start when it was planned
    std::uint64_t position;
};

std::uint64_t segment_start(GstElement* element) {
    GstBaseSrc* base = GST_BASE_SRC(element);
    GST_OBJECT_LOCK(base);
    const std::uint64_t start = base->segment.start;
    GST_OBJECT_UNLOCK(base);
    return start;
}

gboolean ask_for_the_rest(gpointer data);
void free_try(gpointer data);
void give_up(GstElement* element, Resume& resume, bool failed);

// Plans the next request for the rest from `position`, after the pause the
// tries so far call for; false once the cut is given up. One is planned at a
// time.
bool plan_try(GstElement* source, Resume& resume, std::uint64_t position) {
    std::optional<std::chrono::milliseconds> delay;
    {
        const std::lock_guard<std::mutex> held(resume.lock);
        const auto now = Clock::now();
        if (!resume.active.load()) {
            resume.active = true;
            resume.attempts = 0;
            resume.cut_at = now;
        }
        if (resume.try_pending) {
            return true;
        }
        delay = resume_delay(resume.attempts, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  now - resume.cut_at));
        if (delay) {
            ++resume.attempts;
            resume.try_pending = true;
        }
    }
    if (!delay) {
        return false;
    }
    auto* attempt = new Try{GST_ELEMENT(gst_object_ref(source)), segment_start(source), position};
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay->count()), ask_for_the_rest,
                       attempt, free_try);
    return true;
}

// Where the source's reading stands, from its segment alone: the source posts
// its messages with its own lock held, so it cannot be asked anything then.
DownloadEnd segment_end(GstElement* element) {
    GstBaseSrc* base = GST_BASE_SRC(element);
    DownloadEnd end;
    GST_OBJECT_LOCK(base);
    end.position = base->segment.position == static_cast<guint64>(-1) ? 0 : base->segment.position;
    if (base->segment.duration != static_cast<guint64>(-1)) {
        end.size = base->segment.duration;
    }
    if (base->segment.stop != static_cast<guint64>(-1)) {
        end.stop = base->segment.stop;
    }
    GST_OBJECT_UNLOCK(base);
    return end;
}

// The same, with whether the source can seek, asked outside its lock.
DownloadEnd download_end(GstElement* element, GstPad* pad) {
    DownloadEnd end = segment_end(element);
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_BYTES);
    if (gst_pad_query(pad, query) != FALSE) {
        gboolean seekable = FALSE;
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
        end.seekable = seekable != FALSE;
    }
    gst_query_unref(query);
    return end;
}

// Holds back an error or the note of the data's end that a cut download posts,
// while the rest may still come; every other message goes on.
gboolean post_unless_cut(GstElement* element, GstMessage* message) {
    Resume* resume = resume_of(element);
    const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    const bool data_end =
        GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT &&
        gst_structure_has_name(gst_message_get_structure(message), "webkit-web-src-has-eos");
    if (resume == nullptr || !(error || data_end)) {
        return post_as_the_source(element, message);
    }
    DownloadEnd end = segment_end(element);
    // Whether the server answers ranges is only known later, at the end of
    // stream, which decides; a cut that is not made good posts these then.
    end.seekable = true;
    if (!resume->active.load() && !ended_short(end)) {
        return post_as_the_source(element, message);
    }
    {
        const std::lock_guard<std::mutex> held(resume->lock);
        GstMessage** slot = error ? &resume->held_error : &resume->held_end;
        g_clear_pointer(slot, gst_message_unref);
        *slot = message;
    }
    // A request that failed before its first byte (a server away refuses the
    // connection) leaves the source waiting for an answer that never comes;
    // only a seek wakes it. One that failed later ends its stream, and the rest
    // is asked for then.
    if (error && end.position == segment_start(element) &&
        !plan_try(element, *resume, end.position)) {
        give_up(element, *resume, true);
    }
    return TRUE;
}

// Ends the making good of a cut and posts what was held back: the note of the
// data's end, and the last try's error unless the stream has reached its end
// after all (the reader seeked there meanwhile), when that error is moot.
void give_up(GstElement* element, Resume& resume, bool failed) {
    GstMessage* end = nullptr;
    GstMessage* error = nullptr;
    {
        const std::lock_guard<std::mutex> held(resume.lock);
        resume.active = false;
        resume.attempts = 0;
        end = std::exchange(resume.held_end, nullptr);
        error = std::exchange(resume.held_error, nullptr);
    }
    if (end != nullptr) {
        post_as_the_source(element, end);
    }
    if (error != nullptr && failed) {
        post_as_the_source(element, error);
    } else if (error != nullptr) {
        gst_message_unref(error);
    }
}

// On the web process's main thread: asks the source for the rest, unless the
// reader has moved it elsewhere meanwhile (a seek of the player's own).
gboolean ask_for_the_rest(gpointer data) {
    auto* attempt = static_cast<Try*>(data);
    GstElement* source = attempt->source;
    Resume* resume = resume_of(source);
    if (resume == nullptr) {
        return G_SOURCE_REMOVE;
    }
    {
        const std::lock_guard<std::mutex> held(resume->lock);
        resume->try_pending = false;
    }
    const DownloadEnd now = segment_end(source);
    if (resume->active.load() && GST_STATE(source) >= GST_STATE_PAUSED &&
        segment_start(source) == attempt->start && now.position == attempt->position) {
        gst_pad_send_event(
            GST_BASE_SRC_PAD(source),
            gst_event_new_seek(1.0, GST_FORMAT_BYTES, GST_SEEK_FLAG_NONE, GST_SEEK_TYPE_SET,
                               static_cast<gint64>(attempt->position), GST_SEEK_TYPE_NONE, -1));
    }
    return G_SOURCE_REMOVE;
}

void free_try(gpointer data) {
    auto* attempt = static_cast<Try*>(data);
    gst_object_unref(attempt->source);
    delete attempt;
}

using Create = GstFlowReturn (*)(GstPushSrc*, GstBuffer**);
Create create_as_the_source = nullptr;

// The source's own reading, with a short end turned into a pause: the source's
// task stops as it does when it is flushed (no end of stream goes downstream,
// where it would end the film for good), and the rest is asked for soon after.
GstFlowReturn create_or_pause(GstPushSrc* push_source, GstBuffer** buffer) {
    const GstFlowReturn result = create_as_the_source(push_source, buffer);
    auto* source = GST_ELEMENT(push_source);
    Resume* resume = resume_of(source);
    if (resume == nullptr) {
        return result;
    }
    if (result == GST_FLOW_OK) {
        if (resume->active.load()) {
            // Data flows again: the cut is made good.
            const std::lock_guard<std::mutex> held(resume->lock);
            resume->active = false;
            resume->attempts = 0;
            release_held(*resume);
        }
        return result;
    }
    if (result != GST_FLOW_EOS) {
        return result;
    }
    GstPad* pad = GST_BASE_SRC_PAD(source);
    const DownloadEnd end = download_end(source, pad);
    if (!ended_short(end)) {
        if (resume->active.load()) {
            give_up(source, *resume, false);
        }
        return result;
    }
    if (!plan_try(source, *resume, end.position)) {
        give_up(source, *resume, true);
        return result;
    }
    return GST_FLOW_FLUSHING;
}

}  // namespace

void resume_cut_downloads(GstElement* element) {
    if (!made_by(element, "webkitwebsrc") || !GST_IS_PUSH_SRC(element)) {
        return;
    }
    // Once for the source's class: its reading and its messages pass through the
    // filters above.
    static std::once_flag patched;
    std::call_once(patched, [element] {
        GstElementClass* klass = GST_ELEMENT_GET_CLASS(element);
        post_as_the_source = klass->post_message;
        klass->post_message = post_unless_cut;
        GstPushSrcClass* push_class = GST_PUSH_SRC_GET_CLASS(element);
        create_as_the_source = push_class->create;
        push_class->create = create_or_pause;
    });
    g_object_set_qdata_full(G_OBJECT(element), resume_quark(), new Resume(), free_resume);
}

}  // namespace quillora::web_process
