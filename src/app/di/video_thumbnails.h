#pragma once

// Video preview pictures on the desktop: the first picture the media player decodes from the
// file, at most maxSize pixels on its longer side, as JPEG bytes. A file that can't be decoded,
// or whose first picture takes longer than a few seconds, gives none.

#include "core/utils/queues/chat_download_queue.h"

#include <chrono>
#include <memory>

namespace vel {

std::shared_ptr<VideoThumbnailSource>
makeClipThumbnailSource(std::chrono::milliseconds patience = std::chrono::seconds(5));

} // namespace vel
