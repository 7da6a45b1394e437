// The rows of a source image that have arrived so far, and the readers' listener.
#include "core/source_rows.h"

#include <algorithm>
#include <chrono>

namespace core {

namespace {

// One per thread, so a read is heard only on the thread that installed the listener.
thread_local ReadListener* listening = nullptr;

} // namespace

void SourceRows::arrived(int32_t rows) {
    bool wake = true;
    {
        std::lock_guard<std::mutex> guard(lock);
        const int32_t clamped = std::min(rows, height);
        // `done` only grows: a repeated or smaller count changes nothing and wakes nobody.
        if (clamped <= done) {
            return;
        }
        done = clamped;
        // Waiters are woken a few rows at a time: one that wakes at each row, takes a tile and
        // waits again takes the processor from the decoder as often.
        if (done < nearest || (done < height && done - woken < WAKE_ROWS)) {
            // With nearest 40, woken 32 and a taller image, row 40 wakes nobody yet; row 48 does,
            // being 16 past the last wake.
            wake = false;
        } else {
            nearest = INT32_MAX; // the waiters still short of theirs say so again
            woken = done;
        }
    }
    if (wake) {
        changed.notify_all();
    }
    giveBackDue();
}

// Rows asked to go back that have arrived by now.
void SourceRows::giveBackDue() {
    // Taken before `lock`, and held during the callback so that calls keep their order, while
    // `lock` is free again for waiters. The callback must not call release() on the same object:
    // it would wait for itself.
    std::lock_guard<std::mutex> giving(giveBackLock);
    int32_t upTo = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        // With 100 rows requested and 60 arrived, 60 go now and the rest on later calls from
        // arrived().
        upTo = std::min(requested, done);
        if (!giveBackRows || upTo <= given) {
            return;
        }
        given = upTo;
    }
    giveBackRows(upTo);
    room.notify_all();
}

void SourceRows::fail(Error error) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // The first error is the one kept.
        if (!failure) {
            failure = std::move(error);
        }
    }
    changed.notify_all();
    room.notify_all();
}

void SourceRows::abandon() {
    {
        std::lock_guard<std::mutex> guard(lock);
        abandoned = true;
    }
    changed.notify_all();
    room.notify_all();
}

Expected<void> SourceRows::waitFor(int32_t rows, const std::function<bool()>* stop) const {
    return wait(rows, stop, true);
}

Expected<void> SourceRows::wait(int32_t rows, const std::function<bool()>* stop, bool needs) const {
    const int32_t wanted = std::min(rows, height);
    std::unique_lock<std::mutex> guard(lock);
    const bool waits = needs && done < wanted && !failure && !abandoned;
    if (waits) {
        ++waiting;
        room.notify_all(); // a decoder held back goes on
    }
    // Counted while it waits, however it ends.
    struct Waiting {
        // Declared after `guard`, so destroyed before it: the count drops with the lock still
        // held.
        const SourceRows& rows;
        bool counted;
        ~Waiting() {
            if (counted) {
                --rows.waiting;
            }
        }
    } counted{*this, waits};
    while (done < wanted && !failure && !abandoned) {
        // Said again each round, because a wake resets `nearest`; otherwise arrived() would pass
        // this waiter over.
        nearest = std::min(nearest, wanted);
        if (!stop) {
            changed.wait(guard);
            continue;
        }
        changed.wait_for(guard, std::chrono::milliseconds(CANCEL_POLL_MS));
        if (done < wanted && !failure && !abandoned) {
            // `stop` is the caller's code: run unlocked, it cannot keep the decoder from reporting
            // rows.
            guard.unlock();
            const bool stopped = (*stop)();
            guard.lock();
            if (stopped) {
                return makeError(ErrorKind::cancelled, "cancelled");
            }
        }
    }
    // Rows that have come count before any failure, so what arrived ahead of an error can still be
    // sampled.
    if (done >= wanted) {
        return {};
    }
    if (failure) {
        return *failure;
    }
    return makeError(ErrorKind::cancelled, "the run ended before the source was read");
}

void SourceRows::holdAhead(int32_t rows) {
    {
        std::lock_guard<std::mutex> guard(lock);
        ahead = std::max(rows, 0);
    }
    room.notify_all();
}

void SourceRows::letGo() {
    {
        std::lock_guard<std::mutex> guard(lock);
        freed = true;
    }
    room.notify_all();
}

void SourceRows::awaitRoom() {
    std::unique_lock<std::mutex> guard(lock);
    room.wait(guard, [&] {
        // With ahead 64, done 200 and given 128, 72 rows are outstanding and the decoder waits
        // until given reaches 136. Another thread that changes one of these terms must notify
        // `room`, or the decoder sleeps on.
        return ahead == 0 || freed || abandoned || failure || waiting > 0 || done >= height ||
               done - given <= ahead;
    });
}

int32_t SourceRows::count() const {
    std::lock_guard<std::mutex> guard(lock);
    return done;
}

void SourceRows::setGiveBack(std::function<void(int32_t rows)> giveBack) {
    // Set without a lock, so before other threads use the object.
    giveBackRows = std::move(giveBack);
}

void SourceRows::release(int32_t rows) {
    {
        std::lock_guard<std::mutex> guard(lock);
        requested = std::max(requested, std::min(rows, height));
    }
    giveBackDue();
}

int32_t SourceRows::released() const {
    std::lock_guard<std::mutex> guard(lock);
    return requested;
}

ListenedRead::ListenedRead(ReadListener& listener) : previous(listening) {
    listening = &listener;
}

ListenedRead::~ListenedRead() {
    // Restores the outer listener, so nested ones must end in reverse order, on the same thread.
    listening = previous;
}

uint8_t* lentPixels(const Image& image) {
    return listening ? listening->lendPixels(image) : nullptr;
}

bool readListened() {
    return listening != nullptr;
}

void noteDescribed(const Image& image) {
    if (listening) {
        listening->described(image);
    }
}

void noteRowsRead(int32_t rows) {
    if (listening) {
        // Runs on the reading thread: a listener that blocks here, as one calling awaitRoom()
        // does, holds back the decoder itself.
        listening->rowsRead(rows);
    }
}

} // namespace core
