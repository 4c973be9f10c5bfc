#include "src/native_reader/commands/reader_commands.h"
#include "src/native_reader/reader_codes.h"

namespace zarvo {

void register_native_reader_commands(CommandTable& table) {
  // A body that ends abnormally answers that the reader is unavailable.
  table.set("open_native_reader", open_native_reader, native_reader::kUnavailable);
  table.set("render_native_reader", render_native_reader, native_reader::kUnavailable);
  table.set("cancel_native_reader", cancel_native_reader);
  table.set("close_native_reader", close_native_reader);
}

}  // namespace zarvo
