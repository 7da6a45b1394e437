// The rows of a source image that have arrived so far, for a run that samples it while it is
// still being decoded, and what a reader on the decoding thread tells of its progress.
#pragma once

#include "core/expected.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace core {

struct Image;

// Rows arrive from the top: once rows [0, n) have, none of their bytes changes again. The
// decoder says how far it got, or that it failed; a sampler waits for the rows it needs. A run
// that no longer wants the rows abandons the wait, so that no waiter outlives it.
class SourceRows {
  public:
    explicit SourceRows(int32_t height) : height(height) {}

    void arrived(int32_t rows); // rows [0, rows) are final; a smaller count than before is kept
    void complete() { arrived(height); }
    void fail(Error error); // no more rows come
    void abandon();         // waiters give up: the run ends

    // Waits until rows [0, rows) (clamped to the image) have arrived; the decoder's error, or a
    // cancelled error once abandoned. Waiters are woken WAKE_ROWS rows at a time, or once all
    // have come or the decoder failed: a decoder ends with one or the other. With `stop`, asks it
    // every CANCEL_POLL_MS while it waits and gives up (cancelled) once it says so.
    Expected<void> waitFor(int32_t rows, const std::function<bool()>* stop = nullptr) const;
    // The same for a thread that follows the rows but does not need them: it keeps no decoder
    // from being held back (holdAhead).
    Expected<void> follow(int32_t rows) const { return wait(rows, nullptr, false); }
    static constexpr int CANCEL_POLL_MS = 20;
    static constexpr int32_t WAKE_ROWS = 16;
    // How many have arrived, without waiting.
    int32_t count() const;
    // Rows [0, rows) are read no more: their memory goes back to the system through `giveBack`
    // (set by the source's owner before the run) as they arrive, from the top, on the thread
    // that asks or the decoder's. Read again, a row given back is zero.
    void setGiveBack(std::function<void(int32_t rows)> giveBack);
    bool givesBack() const { return bool(giveBackRows); }
    void release(int32_t rows);
    int32_t released() const; // rows asked to go back, gone or going as they arrive
    // A decoder that asks awaitRoom() after each row waits while more than `rows` rows it gave
    // are not given back yet (0: never), unless a waiter waits for rows (so a tile never waits
    // on a decoder held back for it), the wait was abandoned, or letGo() came: what a run calls
    // when it ends, however it ends.
    void holdAhead(int32_t rows);
    void letGo();
    void awaitRoom();
    int32_t rows() const { return height; }

  private:
    Expected<void> wait(int32_t rows, const std::function<bool()>* stop, bool needs) const;
    void giveBackDue();

    const int32_t height;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    int32_t done = 0;
    // The fewest rows a waiter waits for (INT32_MAX: none waits): rows arrive a few at a time,
    // and waking every waiter for each would take the decoder's processor from it.
    mutable int32_t nearest = INT32_MAX;
    int32_t woken = 0;                    // rows there were at the last wake
    mutable int32_t waiting = 0;          // waiters waiting now
    mutable std::condition_variable room; // for a decoder held back
    int32_t ahead = 0;
    bool freed = false;
    std::optional<Error> failure;
    bool abandoned = false;
    std::function<void(int32_t)> giveBackRows;
    std::mutex giveBackLock; // one call of giveBackRows at a time, in order
    int32_t requested = 0;   // rows asked to go back
    int32_t given = 0;       // rows gone back
};

// What a reader tells, on the thread it reads on, of the image it is decoding: the pixel
// memory it asks for first may be lent by the listener (who then owns it, so that it outlives
// a reader that drops its image on an error), and each row that is final as it is.
class ReadListener {
  public:
    virtual ~ReadListener() = default;
    // Memory for the pixels of `image` (its geometry set), or null to let the reader allocate
    // its own.
    virtual uint8_t* lendPixels(const Image& image) = 0;
    // All of the image but its pixels is as the file's header tells it: its encoding, profile,
    // resolution and the notes of the codec (not yet what is read after the pixels, nor the
    // metadata read once they are).
    virtual void described(const Image& image) = 0;
    virtual void rowsRead(int32_t rows) = 0;
};

// Installs a listener for the reads of this thread while it lives.
class ListenedRead {
  public:
    explicit ListenedRead(ReadListener& listener);
    ~ListenedRead();
    ListenedRead(const ListenedRead&) = delete;
    ListenedRead& operator=(const ListenedRead&) = delete;

  private:
    ReadListener* previous;
};

// For the readers: the memory the listener lends, if any, that the image is described, and
// that rows [0, rows) are final.
uint8_t* lentPixels(const Image& image);
bool readListened(); // whether a listener hears this thread's reads
void noteDescribed(const Image& image);
void noteRowsRead(int32_t rows);

} // namespace core
