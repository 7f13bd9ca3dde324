/*
 * Each accepted client is paired with a new upstream connection, and both directions of a pair
 * queue what they read with the time it may leave. The relay thread alone owns the pair list: each
 * pass it polls, accepts, drains readable sockets into the queues, and sends whatever has come
 * due. An empty queued entry marks end of stream and half-closes the receiving side when it comes
 * due. The destructor sets a stop flag, wakes the thread through a self-pipe, and joins it before
 * closing any descriptor.
 */
#pragma once

// A TCP relay on 127.0.0.1 that adds a fixed delay to every byte in each direction, so a loopback
// server behaves like one far away: a round trip costs twice the one-way delay, and the TCP
// handshake's round trip is paid too (bytes from a new client move on only one round trip after
// it connected). It runs on a thread of its own.
#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace lumaret::bench {

class LatencyRelay {
public:
    using Clock = std::chrono::steady_clock;

    LatencyRelay(quint16 upstreamPort, std::chrono::microseconds oneWay)
        : _upstreamPort(upstreamPort), _oneWay(oneWay) {
        // With SIGPIPE ignored, sending to a peer that has gone away fails with an error that
        // flush sees, instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        _listener = socket(AF_INET, SOCK_STREAM, 0);
        // Binding port 0 lets the kernel pick a free port, which getsockname then reads back for
        // port().
        sockaddr_in address = loopback(0);
        const int yes = 1;
        setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(_listener, 128);
        socklen_t length = sizeof address;
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        nonBlocking(_listener);
        if (pipe(_wake) != 0)
            _wake[0] = _wake[1] = -1;
        // The thread starts only after the listener and the wake pipe exist, since loop polls both
        // at once.
        _thread = std::thread([this] { loop(); });
    }

    ~LatencyRelay() {
        _stop = true;
        const char byte = 0;
        // The byte on the wake pipe ends the thread's ppoll wait at once, so join need not wait
        // for the 200 ms timeout.
        if (write(_wake[1], &byte, 1) < 0) {
        }
        _thread.join();
        // Pairs are closed only after the join, so the relay thread no longer touches them.
        for (Pair& pair : _pairs)
            closePair(pair);
        close(_listener);
        close(_wake[0]);
        close(_wake[1]);
    }

    quint16 port() const { return _port; }

private:
    struct Pending {
        Clock::time_point due;
        std::string bytes; // empty: the sender closed its side
    };
    struct Direction {
        int from = -1;
        int to = -1;
        std::deque<Pending> queue;
        // Bytes of the front entry already sent, so that a partial send resumes where it stopped
        // on a later pass.
        std::size_t written = 0; // of the queue's first entry
        bool readDone = false;
        bool closed = false; // the close went through
    };
    struct Pair {
        Direction up;   // client → server
        Direction down; // server → client
        // No client bytes may leave before this time, which stands in for the handshake.
        Clock::time_point openAt;
        bool dead = false;
    };

    static sockaddr_in loopback(quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static void nonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
    static void noDelay(int fd) {
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }

    void accept() {
        while (true) {
            // The listener is non-blocking, so this loop takes every waiting connection and ends
            // when accept fails.
            const int client = ::accept(_listener, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = loopback(_upstreamPort);
            // The upstream connect is still blocking here. If it fails, the client is dropped.
            if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                close(client);
                close(server);
                continue;
            }
            for (int fd : {client, server}) {
                nonBlocking(fd);
                noDelay(fd);
            }
            Pair pair;
            pair.up.from = pair.down.to = client;
            pair.up.to = pair.down.from = server;
            // For example, with a 25 ms one-way delay, openAt is 50 ms from now, and the client's
            // first bytes reach the server no earlier than 75 ms after it connected.
            pair.openAt = Clock::now() + 2 * _oneWay; // the SYN and SYN-ACK of a real connection
            _pairs.push_back(std::move(pair));
        }
    }

    void readFrom(Direction& direction, Clock::time_point earliest) {
        char buffer[65536];
        while (true) {
            const ssize_t got = read(direction.from, buffer, sizeof buffer);
            if (got > 0) {
                // The earliest bound is fixed per direction and now only grows, so due times never
                // decrease along the queue. flush relies on this when it stops at the first entry
                // not yet due.
                const Clock::time_point due = std::max(Clock::now(), earliest) + _oneWay;
                direction.queue.push_back({due, std::string(buffer, static_cast<std::size_t>(got))});
                continue;
            }
            // Either end of stream or a hard read error queues the empty close marker and stops
            // further reads in this direction.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                direction.readDone = true;
                direction.queue.push_back({std::max(Clock::now(), earliest) + _oneWay, {}});
            }
            return;
        }
    }

    // False when the peer is gone.
    bool flush(Direction& direction) {
        const Clock::time_point now = Clock::now();
        while (!direction.queue.empty() && direction.queue.front().due <= now) {
            Pending& head = direction.queue.front();
            if (head.bytes.empty()) {
                // Only this direction's write side is shut. The other direction keeps flowing
                // until its own marker.
                shutdown(direction.to, SHUT_WR);
                direction.closed = true;
                direction.queue.clear();
                return true;
            }
            const ssize_t sent = send(direction.to, head.bytes.data() + direction.written,
                                      head.bytes.size() - direction.written, 0);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            direction.written += static_cast<std::size_t>(sent);
            if (direction.written < head.bytes.size())
                return true;
            direction.queue.pop_front();
            direction.written = 0;
        }
        return true;
    }

    void closePair(Pair& pair) {
        // The down direction uses the same two descriptors swapped, so closing the up pair closes
        // both.
        if (pair.up.from >= 0)
            close(pair.up.from);
        if (pair.up.to >= 0)
            close(pair.up.to);
        pair.up.from = pair.up.to = -1;
        pair.dead = true;
    }

    void loop() {
        while (!_stop) {
            std::vector<pollfd> fds{{_listener, POLLIN, 0}, {_wake[0], POLLIN, 0}};
            // The wait ends at the earliest future due time, capped at 200 ms.
            Clock::time_point next = Clock::now() + std::chrono::milliseconds(200);
            for (Pair& pair : _pairs) {
                for (Direction* direction : {&pair.up, &pair.down}) {
                    short events = direction->readDone ? 0 : POLLIN;
                    if (!direction->queue.empty()) {
                        if (direction->queue.front().due <= Clock::now())
                            events |= POLLOUT;
                        else
                            next = std::min(next, direction->queue.front().due);
                    }
                    fds.push_back({direction->from, events, 0});
                    // The receiving socket is polled only for writing, and only when an entry is
                    // already due.
                    fds.push_back({direction->to, static_cast<short>(events & POLLOUT), 0});
                }
            }
            const auto wait = std::max<Clock::duration>(next - Clock::now(), Clock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            const timespec timeout{
                seconds.count(),
                static_cast<long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
            ppoll(fds.data(), fds.size(), &timeout, nullptr);
            if (fds[0].revents & POLLIN)
                accept();
            // Every live pair is read and flushed after each wait whatever revents says. The
            // non-blocking calls simply return would-block when there is nothing to do.
            for (Pair& pair : _pairs) {
                if (pair.dead)
                    continue;
                if (!pair.up.readDone)
                    readFrom(pair.up, pair.openAt);
                // Server bytes have no handshake bound, so they wait only the one-way delay.
                if (!pair.down.readDone)
                    readFrom(pair.down, Clock::time_point());
                if (!flush(pair.up) || !flush(pair.down) || (pair.up.closed && pair.down.closed))
                    closePair(pair);
            }
            // Dead pairs are dropped after the pass, so the next poll set holds only open
            // descriptors.
            _pairs.remove_if([](const Pair& pair) { return pair.dead; });
        }
    }

    quint16 _upstreamPort;
    std::chrono::microseconds _oneWay;
    int _listener = -1;
    int _wake[2] = {-1, -1};
    quint16 _port = 0;
    std::list<Pair> _pairs;
    // Atomic because the destructor sets it from another thread while loop reads it.
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace lumaret::bench
