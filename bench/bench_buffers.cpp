// The cell buffer of the table views against a std::vector doing the same appends: a listing
// of N rows of five cells and their texts, with the program's memory settings.
// Usage: bench_buffers [rows ...]             times, paired (default 1M 10M)
//        bench_buffers peak plain|vector ROWS peak memory of one fill, in a fresh process
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/plain_buffer.h"
#include "main/app.h"

namespace {

struct Cell {
  std::uint64_t payload;
  std::uint32_t size;
  std::uint8_t kind;
};

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <class Cells, class Texts>
std::size_t fill(Cells& cells, Texts& texts, long long rows) {
  const std::string name = "Green Tea Leaves 123";
  for (long long r = 0; r < rows; ++r) {
    for (int c = 0; c < 5; ++c) {
      if (c == 1) {
        cells.push_back(Cell{texts.size(), static_cast<std::uint32_t>(name.size()), 3});
        for (char ch : name) texts.push_back(ch);
      } else {
        cells.push_back(Cell{static_cast<std::uint64_t>(r), 0, 1});
      }
    }
  }
  return cells.size() + texts.size();
}

}  // namespace

int main(int argc, char** argv) {
  // Memory as the program has it.
  set_up_memory();
  if (argc == 4 && std::string(argv[1]) == "peak") {
    const long long rows = std::atoll(argv[3]);
    std::size_t sink = 0;
    if (std::string(argv[2]) == "plain") {
      PlainBuffer<Cell> cells;
      PlainBuffer<char> texts;
      sink = fill(cells, texts, rows);
    } else {
      std::vector<Cell> cells;
      std::vector<char> texts;
      sink = fill(cells, texts, rows);
    }
    std::printf("%s, rows %lld: peak resident memory %ld MB (sink %zu)\n", argv[2], rows,
                peak_kb() / 1024, sink % 7);
    return 0;
  }
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {1000000, 10000000};
  for (long long rows : sizes) {
    std::size_t sink = 0;
    const auto [plain, vec] = paired_median_ms(
        5,
        [&] {
          PlainBuffer<Cell> cells;
          PlainBuffer<char> texts;
          sink += fill(cells, texts, rows);
        },
        [&] {
          std::vector<Cell> cells;
          std::vector<char> texts;
          sink += fill(cells, texts, rows);
        });
    std::printf("rows %lld: plain buffers %.1f ms, std::vector %.1f ms, ratio %.2f (sink %zu)\n",
                rows, plain, vec, vec / plain, sink % 7);
  }
  return 0;
}
