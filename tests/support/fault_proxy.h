#pragma once

#include <memory>
#include <string>

// A proxy on loopback between the program and the test server that breaks the link at chosen
// points of the protocol, as a network or a server does on a bad day. It runs on a thread of
// its own, so the program's blocking waits are met by a live peer.
class FaultProxy {
 public:
  enum class Fault {
    none,
    drop_commit_answer,     // forwards COMMIT, then closes the link instead of passing its answer
    swallow_commit_answer,  // forwards COMMIT; its answer and all after it never arrive, the
                            // link stays open (a dead link or a frozen peer)
    close_after_commit,     // passes COMMIT's answer, then closes the link
    cut_before_commit,      // the server never gets COMMIT: its side ends there
    hold_commit,            // COMMIT and what follows are held back; the link stays open
    stall,                  // nothing passes either way, on any link
    refuse,                 // new links are closed as soon as they are made
  };

  // `server_setting`: the test server's setting (host, port, user, dbname, options).
  explicit FaultProxy(const std::string& server_setting);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // The setting that reaches the server through this proxy.
  std::string setting() const;
  // The fault from now on; a one-time fault (those about COMMIT) is followed by `after`, and
  // meets the COMMIT after the first `commits_to_pass`.
  void set_fault(Fault fault, Fault after = Fault::none, int commits_to_pass = 0);
  // Passes the next `count` messages the program sends (on any link), then closes the link
  // that carries the one after instead of passing it; after that, no fault.
  void cut_after_client_messages(int count);
  // Whether a cut is set and has not happened yet.
  bool cut_pending() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
