// The label that says how long a benchmark's stream is, e.g. "7006-byte stream".
#pragma once

#include <cstddef>
#include <string>

namespace bench_pictures {

// A label, not a user counter: the CSV reporter fixes its columns from the first benchmark it
// reports and aborts on any later counter it has no column for, and with a filter or random
// interleaving that first one may be a memcpy with no stream. Every format has a label column.
inline std::string stream_label(std::size_t bytes) {
    std::string label = std::to_string(bytes);
    label.append("-byte stream");
    return label;
}

} // namespace bench_pictures
