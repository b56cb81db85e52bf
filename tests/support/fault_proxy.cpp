/*
 * Relays PostgreSQL connections between a program and its server, and breaks them at a chosen
 * message. One thread runs State::run(): it accepts programs, opens a server connection for each,
 * and hands the bytes to from_client() or from_server(), which forward whole messages. The test's
 * thread picks the fault under the mutex and connects its program with setting(). Faults tied to a
 * COMMIT are used up by take(), while refuse and stall last until another is set.
 */
#include "support/fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <list>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Fault = FaultProxy::Fault;

std::string setting_value(const std::string& setting, const std::string& key) {
  std::smatch m;
  if (std::regex_search(setting, m, std::regex("(^|\\s)" + key + "=(\\S+)"))) return m[2];
  return {};
}

// A host that begins with a slash is the folder of a Unix socket: "/tmp" and "5433" give
// "/tmp/.s.PGSQL.5433". The caller owns the descriptor; -1 means no connection.
int connect_upstream(const std::string& host, const std::string& port) {
  if (!host.empty() && host[0] == '/') {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = host + "/.s.PGSQL." + port;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Lengths are big-endian and may start at an unaligned byte, hence the copy. Callers check first
// that the four bytes have arrived.
std::uint32_t length_at(const std::string& buffer, std::size_t at) {
  std::uint32_t n;
  std::memcpy(&n, buffer.data() + at, 4);
  return ntohl(n);
}

// One program's link: what it sent and what the server sent, cut into whole messages.
struct Link {
  int client = -1;
  int server = -1;
  std::string from_client, from_server;
  bool started = false;     // the untyped start-up message has passed
  bool holding = false;     // COMMIT and everything after it are kept back
  bool cut = false;         // the server's side was ended before COMMIT
  bool stalled = false;     // was open during a stall: what it carried then is lost with it
  bool swallowing = false;  // nothing more from the server reaches the program
  bool closed = false;
};

bool mentions_commit(char type, const std::string& body) {
  return (type == 'Q' || type == 'P') && body.find("COMMIT") != std::string::npos;
}

}  // namespace

struct FaultProxy::State {
  std::string server_setting;
  std::string host, port;
  int listener = -1;
  int wake[2] = {-1, -1};
  int proxy_port = 0;
  std::mutex mutex;
  Fault fault = Fault::none;
  Fault after = Fault::none;
  int messages_before_cut = -1;  // counting down to a cut; -1: none set
  int commits_to_pass = 0;
  bool stopping = false;
  // Only the proxy's thread touches the links, without the mutex, until the destructor has joined
  // it. A list keeps their addresses fixed, which run() needs because it holds pointers to them
  // while accept_link() adds more.
  std::list<Link> links;
  std::thread thread;

  Fault current() {
    std::lock_guard lock(mutex);
    return fault;
  }
  // Counts one message of the program's; true when it is the one to cut at.
  bool count_down() {
    std::lock_guard lock(mutex);
    if (messages_before_cut < 0) return false;
    if (messages_before_cut-- > 0) return false;
    return true;
  }
  // Takes a one-time fault when it fits this moment.
  bool take(Fault wanted) {
    std::lock_guard lock(mutex);
    if (fault != wanted) return false;
    // The count goes down only for the fault that is set: with hold_commit and 1, the first COMMIT
    // passes and the second is held. Then `after` takes over.
    if (commits_to_pass > 0) {
      --commits_to_pass;
      return false;
    }
    fault = after;
    after = Fault::none;
    return true;
  }

  static void send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
  }

  void close_link(Link& link) {
    if (link.client >= 0) ::close(link.client);
    if (link.server >= 0) ::close(link.server);
    link.client = link.server = -1;
    link.closed = true;
  }

  void from_client(Link& link) {
    std::string& in = link.from_client;
    std::size_t at = 0;
    for (;;) {
      if (link.holding || link.cut) {
        at = link.holding ? at : in.size();  // held stays in the buffer; cut drops it
        break;
      }
      if (!link.started) {
        if (in.size() - at < 4) break;
        const std::uint32_t n = length_at(in, at);
        if (in.size() - at < n) break;
        send_all(link.server, in.data() + at, n);
        at += n;
        link.started = true;
        continue;
      }
      if (in.size() - at < 5) break;
      const char type = in[at];
      // The length counts its own four bytes but not the type byte: a message of length 13 takes
      // 14 bytes and has a body of 9. An incomplete one waits in the buffer for more.
      const std::uint32_t n = length_at(in, at + 1);
      if (in.size() - at < n + 1) break;
      const std::string body = in.substr(at + 5, n - 4);
      if (count_down()) {
        close_link(link);
        return;
      }
      if (mentions_commit(type, body)) {
        if (take(Fault::hold_commit)) {
          // Nothing clears this again: a transaction the server has already begun stays open until
          // the link closes, and the kept bytes go with the link.
          link.holding = true;
          break;
        }
        if (take(Fault::cut_before_commit)) {
          // Only the sending side is shut down: the server sees its input end without a COMMIT,
          // and what it still answers is passed on to the program.
          link.cut = true;
          ::shutdown(link.server, SHUT_WR);
          at = in.size();
          break;
        }
      }
      send_all(link.server, in.data() + at, n + 1);
      at += n + 1;
    }
    in.erase(0, at);
  }

  void from_server(Link& link) {
    std::string& in = link.from_server;
    if (link.swallowing) {
      in.clear();
      return;
    }
    std::size_t at = 0;
    bool close_after = false;
    while (in.size() - at >= 5) {
      const char type = in[at];
      const std::uint32_t n = length_at(in, at + 1);
      if (in.size() - at < n + 1) break;
      // The tag is compared with its closing zero, so "COMMIT PREPARED" does not match. By now the
      // server has committed; the first two faults below hide that from the program.
      if (type == 'C' && in.compare(at + 5, 7, std::string("COMMIT\0", 7)) == 0) {
        if (take(Fault::drop_commit_answer)) {
          close_link(link);
          return;
        }
        if (take(Fault::swallow_commit_answer)) {
          link.swallowing = true;
          in.clear();
          return;
        }
        close_after = close_after || take(Fault::close_after_commit);
      }
      send_all(link.client, in.data() + at, n + 1);
      at += n + 1;
      // The answer ends with the server's ready message; then the link goes.
      if (close_after && type == 'Z') {
        close_link(link);
        return;
      }
    }
    in.erase(0, at);
  }

  void accept_link() {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // Messages go on at once, as the server sends them, not held for the next ACK.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Accepting first and then closing lets the program connect and lose the link at once. Links
    // already open go on.
    if (current() == Fault::refuse) {
      ::close(client);
      return;
    }
    const int server = connect_upstream(host, port);
    if (server < 0) {
      ::close(client);
      return;
    }
    Link& link = links.emplace_back();
    link.client = client;
    link.server = server;
  }

  void run() {
    std::vector<pollfd> watched;
    std::vector<Link*> owners;
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
      }
      // Closed links are removed only here, before `owners` is rebuilt; removing them in the round
      // below would leave its pointers dangling.
      links.remove_if([](const Link& l) { return l.closed; });
      const bool stalled = current() == Fault::stall;
      watched.assign({{wake[0], POLLIN, 0}, {listener, POLLIN, 0}});
      owners.assign(2, nullptr);
      for (Link& link : links) {
        if (stalled) {
          // A stalled link is neither watched nor read, so the program meets silence, not an end.
          // The mark makes the first pass after the stall close the link.
          link.stalled = true;
          continue;
        }
        if (link.stalled) {
          close_link(link);
          continue;
        }
        watched.push_back({link.client, POLLIN, 0});
        owners.push_back(&link);
        watched.push_back({link.server, POLLIN, 0});
        owners.push_back(&link);
      }
      if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
      if (watched[0].revents) {
        char drained[64];
        [[maybe_unused]] auto n = ::read(wake[0], drained, sizeof drained);
      }
      if (watched[1].revents & POLLIN) accept_link();
      for (std::size_t i = 2; i < watched.size() && current() != Fault::stall; ++i) {
        Link& link = *owners[i];
        // A link's client entry comes just before its server entry, and handling the first may
        // have closed both descriptors.
        if (link.closed || !watched[i].revents) continue;
        char buffer[65536];
        const ssize_t got = ::recv(watched[i].fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          // On a cut link the program's end is ignored, and the link closes when the server ends
          // its side.
          if (watched[i].fd == link.server || !link.cut) close_link(link);
          continue;
        }
        if (watched[i].fd == link.client) {
          link.from_client.append(buffer, static_cast<std::size_t>(got));
          from_client(link);
        } else {
          link.from_server.append(buffer, static_cast<std::size_t>(got));
          from_server(link);
        }
      }
    }
  }
};

FaultProxy::FaultProxy(const std::string& server_setting) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.server_setting = server_setting;
  s.host = setting_value(server_setting, "host");
  s.port = setting_value(server_setting, "port");
  if (s.port.empty()) s.port = "5432";
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one and getsockname() reads it back. The thread
  // starts last because it uses the listener and the wake pipe.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(s.listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(s.listener, 16) != 0 ||
      ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(s.wake, O_CLOEXEC) != 0)
    throw std::runtime_error("the fault proxy cannot listen");
  s.proxy_port = ntohs(address.sin_port);
  s.thread = std::thread([&s] { s.run(); });
}

FaultProxy::~FaultProxy() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  [[maybe_unused]] auto n = ::write(state_->wake[1], "x", 1);
  // The descriptors are closed only after the join, as the thread may still be polling them.
  state_->thread.join();
  for (Link& link : state_->links) state_->close_link(link);
  ::close(state_->listener);
  ::close(state_->wake[0]);
  ::close(state_->wake[1]);
}

// Other settings are kept: "host=/tmp port=5433 dbname=t" leaves " dbname=t" before the proxy's
// own address is added. Encryption is off because the proxy has to read the messages and expects
// the start-up message first.
std::string FaultProxy::setting() const {
  std::string setting =
      std::regex_replace(state_->server_setting, std::regex("(^|\\s)(host|port)=\\S+"), "");
  return setting + " host=127.0.0.1 port=" + std::to_string(state_->proxy_port) +
         " sslmode=disable gssencmode=disable";
}

// With 2, two messages pass and the third closes the link on both sides without being forwarded.
// The start-up message is not counted, and all links share the counter, which ends at -1.
void FaultProxy::cut_after_client_messages(int count) {
  std::lock_guard lock(state_->mutex);
  state_->messages_before_cut = count;
}

bool FaultProxy::cut_pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->messages_before_cut >= 0;
}

// All three change under one lock, so the thread cannot pair a new fault with an old count. The
// byte written to the pipe ends a waiting poll(), so the change is noticed at once.
void FaultProxy::set_fault(Fault fault, Fault after, int commits_to_pass) {
  {
    std::lock_guard lock(state_->mutex);
    state_->fault = fault;
    state_->after = after;
    state_->commits_to_pass = commits_to_pass;
  }
  [[maybe_unused]] auto n = ::write(state_->wake[1], "x", 1);
}
