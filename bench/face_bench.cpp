// Microbenchmarks of the per-line work: reading each layout, the number text, and each
// conversion whole, with and without keeping the alignment. The lines are of the kinds a Quake 2
// map holds: axis-aligned and slanted planes, whole and fractional coordinates, with and without
// trailing numbers.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string_view>

#include "face_line.h"

namespace {

constexpr std::string_view standard_lines[] = {
    "( -496 -80 528 ) ( -496 -79 528 ) ( -496 -80 529 ) e1u1/water4 0 0 0 1 1 4 0 0",
    "( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 ) k_sr/brick3_2 16 -8 45 0.5 0.5 134217728 0 0",
    "( 1210.5 -387.25 64 ) ( 1274.113525 -323.636475 64 ) ( 1210.5 -387.25 128 ) e2u1/metal4_1 "
    "0 0 0 1 1 0 0 0",
    "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) e1u3/floor1_3 -128 32 90 0.25 0.25",
};

constexpr std::string_view valve_lines[] = {
    "( 448 256 192 ) ( 448 32 192 ) ( 448 256 16 ) e1u1/color1_6 [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 8 8 "
    "0 0 0",
    "( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 ) k_sr/brick3_2 [ 0.666667 0.666667 0.333333 16 ] "
    "[ -0.666667 0.333333 0.666667 -8 ] 45 0.5 0.5 134217728 0 0",
    "( -64 32 128 ) ( 0 96 160 ) ( -64 96 128 ) e2u1/metal4_1 [ 0.707107 -0 -0.707107 24.5 ] "
    "[ -0 -1 -0 0 ] 0 1 1 0 0 0",
    "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) e1u3/floor1_3 [ 1 0 0 -128 ] [ 0 -1 0 32 ] 90 0.25 0.25",
};

constexpr std::size_t line_count = sizeof standard_lines / sizeof standard_lines[0];

void read_standard_line(benchmark::State& state) {
  std::size_t i = 0;
  standard_face face;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    int read = read_standard_face(standard_lines[i], &face);
    benchmark::DoNotOptimize(read);
    benchmark::DoNotOptimize(face);
    i = (i + 1) % line_count;
  }
}
BENCHMARK(read_standard_line);

void read_valve_line(benchmark::State& state) {
  std::size_t i = 0;
  valve_face face;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    int read = read_valve_face(valve_lines[i], &face);
    benchmark::DoNotOptimize(read);
    benchmark::DoNotOptimize(face);
    i = (i + 1) % line_count;
  }
}
BENCHMARK(read_valve_line);

// Values as the conversions hand them over: coordinates and offsets on whole units, and axis
// components and scales with fractions.
constexpr float integer_values[] = {0.0f,         64.0f, -496.0f, 1024.0f,
                                    134217728.0f, -8.0f, 4096.0f, 1.0f};
constexpr float fraction_values[] = {0.707107f, -0.333333f, 0.5f,  1274.113525f,
                                     -0.25f,    0.894427f,  22.5f, -387.25f};
constexpr std::size_t value_count = sizeof integer_values / sizeof integer_values[0];

void format_values(benchmark::State& state, const float* values) {
  char text[number_text_size];
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    std::size_t length = format_number(values[i], text);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % value_count;
  }
}

void format_integers(benchmark::State& state) {
  format_values(state, integer_values);
}
BENCHMARK(format_integers);

void format_fractions(benchmark::State& state) {
  format_values(state, fraction_values);
}
BENCHMARK(format_fractions);

void format_shortest_fractions(benchmark::State& state) {
  char text[shortest_text_size];
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    std::size_t length = format_shortest_number(fraction_values[i], text);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % value_count;
  }
}
BENCHMARK(format_shortest_fractions);

// One conversion over the sample lines in turn, its output kept from the optimiser.
void convert_lines(benchmark::State& state, std::size_t (*convert)(std::string_view, char*),
                   const std::string_view* lines) {
  char out[output_buffer_size];
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    std::size_t length = convert(lines[i], out);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % line_count;
  }
}

void convert_standard_to_valve(benchmark::State& state) {
  convert_lines(state, standard_face_to_valve, standard_lines);
}
BENCHMARK(convert_standard_to_valve);

void convert_valve_to_standard(benchmark::State& state) {
  convert_lines(state, valve_face_to_standard, valve_lines);
}
BENCHMARK(convert_valve_to_standard);

// The same with --keep-alignment, whose result the output stands for.
template <std::size_t (*convert)(std::string_view, char*, alignment_result*)>
std::size_t convert_aligned(std::string_view face_text, char* out) {
  alignment_result result;
  return convert(face_text, out, &result);
}

void convert_standard_to_valve_aligned(benchmark::State& state) {
  convert_lines(state, convert_aligned<standard_face_to_valve_aligned>, standard_lines);
}
BENCHMARK(convert_standard_to_valve_aligned);

void convert_valve_to_standard_aligned(benchmark::State& state) {
  convert_lines(state, convert_aligned<valve_face_to_standard_aligned>, valve_lines);
}
BENCHMARK(convert_valve_to_standard_aligned);

}  // namespace
