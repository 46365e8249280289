// Choosing the kind of recording from the path's extension.
#include "recorder.h"

#include "host/app/options.h"

namespace host {

std::unique_ptr<Recorder> make_recorder(const RecordOptions& options) {
    switch (record_kind(options.path)) {
    case RecordKind::gif:
        return make_gif_recorder(options);
    case RecordKind::video:
        return make_video_recorder(options);
    case RecordKind::frames:
        break;
    }
    return make_frame_directory_recorder(options);
}

} // namespace host
