// The fault proxy as a program of its own, for trying a real till window on a bad link:
//   fault_proxy 'host=… port=… user=… dbname=…'
// prints the setting that goes through it, then reads faults from standard input, one per
// line: none, drop (the next COMMIT's answer), swallow (the next COMMIT's answer, the link left
// open and silent), cut (before the next COMMIT), hold, stall, refuse.
#include <iostream>
#include <map>
#include <string>

#include "support/fault_proxy.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fault_proxy SERVER_SETTING\n";
    return 2;
  }
  using Fault = FaultProxy::Fault;
  const std::map<std::string, Fault> faults = {{"none", Fault::none},
                                               {"drop", Fault::drop_commit_answer},
                                               {"swallow", Fault::swallow_commit_answer},
                                               {"cut", Fault::cut_before_commit},
                                               {"hold", Fault::hold_commit},
                                               {"stall", Fault::stall},
                                               {"refuse", Fault::refuse}};
  FaultProxy proxy(argv[1]);
  std::cout << proxy.setting() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    const auto found = faults.find(line);
    if (found == faults.end()) {
      std::cerr << "unknown fault: " << line << "\n";
      continue;
    }
    proxy.set_fault(found->second);
    std::cout << "fault: " << line << std::endl;
  }
}
