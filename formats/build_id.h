#pragma once
// Which source this build was made from, for the records of its outputs: "git SHA" (with "+changes"
// when the work tree differed from that commit), or "source sha256:HASH" when built outside git.

namespace veltrane::formats {
const char* BuildId();
}  // namespace veltrane::formats
