// Simulator replies arriving in pieces: the stream reader, which resumes where the last piece
// ended, gives after every piece exactly what reading the held bytes again from their start gives;
// and every reply the link takes apart is read without fault.
#include <algorithm>
#include <string>
#include <vector>

#include "core/gspro/gspro.h"
#include "core/json/json.h"
#include "fuzz/fuzz.h"
#include "tests/support/read_again.h"

using namespace kestrin;

using test_support::read_again;  // the stream reader's reference

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte says how many size bytes follow; the rest is the stream.
    const auto input = fuzz::bytes(data, size);
    if (input.empty()) return 0;
    const size_t n_sizes = std::min<size_t>(input[0] % 8, input.size() - 1);
    const auto sizes = input.subspan(1, n_sizes);
    // Reading again after every piece costs the square of the length: long seeds are cut short.
    const auto stream = input.subspan(1 + n_sizes).first(std::min<size_t>(input.size() - 1 - n_sizes, 8192));

    json::StreamReader reader;
    std::string held;
    for (const auto piece : fuzz::cut(stream, sizes)) {
        held.append(fuzz::text(piece));
        const std::vector<json::Value> want = read_again(held);
        json::StreamReader::Drained got = reader.feed(fuzz::text(piece));
        fuzz::check(got.values == want, "the values of each piece are those of reading again");
        fuzz::check(reader.pending() == held, "the bytes held are those of reading again");
        if (got.error) fuzz::check(reader.pending().empty(), "a fault leaves nothing held");
        for (const json::Value& reply : got.values) {
            (void)gspro::reply_code(reply);
            (void)gspro::clean_club(gspro::reply_message(reply));
        }
    }

    // The one-shot form over the whole stream.
    std::string buffer(fuzz::text(stream));
    std::string again = buffer;
    fuzz::check(gspro::drain_json_values(buffer) == read_again(again) && buffer == again,
                "drain_json_values reads like reading again");
    return 0;
}
