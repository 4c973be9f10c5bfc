// The web process extension of the descriptor carriage (carriage_protocol.h). WebKit loads it
// into the web processes of the bridged windows only; it gives the main frame of the program's
// own page one object, which the bridge takes before the page's own scripts run:
//
//   call(name, argsJson, headersJson, raw, parts, done)   parts: typed arrays; sends the call
//                                                         with every part in one sealed memory
//                                                         file
//   take(ticket, done)                                    redeems a large answer's ticket
//   release()                                             gives memory back after the page let
//                                                         go of large things (memory_release.h)
//
// `done(kind, payload)` receives "json" with JSON text (or, for a large answer, an array of
// Uint8Arrays, the slices of its UTF-8 in order), "error" with JSON text, "bytes" or "json-bytes"
// with a Uint8Array, or "failed" with the carriage's own failure text.
//
// Bytes reach the page in a typed array that JavaScriptCore allocates and worker threads fill with
// pread from the descriptor (never an ArrayBuffer over other memory, which would need
// JavaScriptCore's memory cage turned off). Parts leave the page in slices of a few MiB per turn
// of the main loop, so the page's thread is never held for long. Every JavaScriptCore call
// happens on the main thread.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <JavaScriptCore/JSContextRef.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "src/window_shell/carriage_protocol.h"
#include "src/window_shell/web_extension/memory_release.h"

namespace {

namespace carriage = zarvo::platform::carriage;

WebKitWebExtension* g_extension = nullptr;

// Bytes moved from the page's arrays into the memory file per turn of the main loop.
constexpr std::size_t kSliceBytes = 2u << 20;
// A large answer is read by up to kReaders threads, each at least kReadSliceBytes.
constexpr std::uint64_t kReaders = 4;
constexpr std::uint64_t kReadSliceBytes = 8u << 20;
// The text of a large JSON answer is read into arrays of this size, one per turn of the main loop.
constexpr std::uint64_t kTextSliceBytes = 2u << 20;

struct Part {
  JSCValue* array;
  std::uint64_t offset;
  std::uint64_t length;
};

// One call or take in flight.
struct Operation {
  guint64 page_id = 0;
  JSCValue* done = nullptr;
  // A call: its message, and the parts still being written.
  std::string name, args, headers;
  bool raw = false;
  std::vector<Part> parts;
  std::size_t part = 0;
  std::uint64_t written = 0;  // of the current part
  int memfd = -1;
  std::string ticket;
  // An answer being read into `array` from `fd` (for a JSON text, `array` is the JavaScript array
  // of its slices, `done_bytes` of it read so far).
  JSCValue* array = nullptr;
  std::uint64_t done_bytes = 0;
  std::string kind;
  std::string read_failure_prefix;
  int fd = -1;
  std::uint8_t* target = nullptr;
  std::uint64_t offset = 0, size = 0;
  int read_error = 0;

  ~Operation() {
    if (done) g_object_unref(done);
    for (Part& p : parts) g_object_unref(p.array);
    if (array) g_object_unref(array);
    if (memfd >= 0) ::close(memfd);
    if (fd >= 0) ::close(fd);
  }
};

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// Hands the outcome to the page's callback and ends the operation.
void finish(Operation* op, const char* kind, JSCValue* payload) {
  JSCContext* ctx = jsc_value_get_context(op->done);
  JSCValue* result = jsc_value_function_call(op->done, G_TYPE_STRING, kind, JSC_TYPE_VALUE, payload, G_TYPE_NONE);
  if (result) g_object_unref(result);
  jsc_context_clear_exception(ctx);
  delete op;
}

void finish_text(Operation* op, const char* kind, const std::string& text) {
  JSCValue* payload = jsc_value_new_string(jsc_value_get_context(op->done), text.c_str());
  finish(op, kind, payload);
  g_object_unref(payload);
}

void fail(Operation* op, const std::string& why) { finish_text(op, "failed", why); }

int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return 0;
}

int pread_range(int fd, std::uint8_t* target, std::uint64_t size, std::uint64_t offset) {
  std::uint64_t done = 0;
  while (done < size) {
    ssize_t r = ::pread(fd, target + done, std::min<std::uint64_t>(size - done, 1u << 30),
                        static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r < 0 ? errno : EIO;  // EIO: the file ended early
    done += static_cast<std::uint64_t>(r);
  }
  return 0;
}

// Fills the array from the descriptor. Most of the time goes into the first touch of the fresh
// memory, so a large answer is read in a few slices at once.
void read_answer_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* op = static_cast<Operation*>(data);
  const std::uint64_t slices = std::clamp<std::uint64_t>(op->size / kReadSliceBytes, 1, kReaders);
  const std::uint64_t slice = (op->size / slices + 4095) & ~std::uint64_t{4095};
  std::vector<int> errors(slices, 0);
  std::vector<std::thread> helpers;
  for (std::uint64_t i = 1; i < slices; ++i) {
    const std::uint64_t from = std::min(op->size, slice * i);
    const std::uint64_t to = i + 1 == slices ? op->size : std::min(op->size, slice * (i + 1));
    helpers.emplace_back([op, &errors, i, from, to] {
      errors[i] = pread_range(op->fd, op->target + from, to - from, op->offset + from);
    });
  }
  errors[0] = pread_range(op->fd, op->target, std::min(op->size, slices > 1 ? slice : op->size), op->offset);
  for (std::thread& t : helpers) t.join();
  for (int e : errors)
    if (e && !op->read_error) op->read_error = e;
  g_task_return_boolean(task, TRUE);
}

void answer_read(GObject*, GAsyncResult* result, gpointer data) {
  auto* op = static_cast<Operation*>(data);
  g_task_propagate_boolean(G_TASK(result), nullptr);
  if (op->read_error) {
    finish_text(op, "error", json_string(op->read_failure_prefix + g_strerror(op->read_error)));
    return;
  }
  JSCValue* array = op->array;
  op->array = nullptr;
  finish(op, op->kind.c_str(), array);
  g_object_unref(array);
}

// Reads the next slice of a large JSON answer's text into an array of its own. The memory of one
// large array would be cleared on the main thread all at once; slices keep each turn short.
gboolean read_text_slice(gpointer data) {
  auto* op = static_cast<Operation*>(data);
  JSCContext* ctx = jsc_value_get_context(op->done);
  const std::uint64_t n = std::min(kTextSliceBytes, op->size - op->done_bytes);
  JSCValue* slice = jsc_value_new_typed_array(ctx, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(n));
  if (!slice || jsc_context_get_exception(ctx)) {
    jsc_context_clear_exception(ctx);
    if (slice) g_object_unref(slice);
    fail(op, "not enough memory for " + std::to_string(op->size) + " bytes");
    return G_SOURCE_REMOVE;
  }
  auto* target = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(slice, nullptr));
  if (int err = pread_range(op->fd, target, n, op->offset + op->done_bytes)) {
    g_object_unref(slice);
    finish_text(op, "error", json_string(op->read_failure_prefix + g_strerror(err)));
    return G_SOURCE_REMOVE;
  }
  jsc_value_object_set_property_at_index(op->array, static_cast<guint>(op->done_bytes / kTextSliceBytes), slice);
  g_object_unref(slice);
  op->done_bytes += n;
  if (op->done_bytes < op->size) return G_SOURCE_CONTINUE;
  JSCValue* slices = op->array;
  op->array = nullptr;
  finish(op, "json", slices);
  g_object_unref(slices);
  return G_SOURCE_REMOVE;
}

// Turns a "zarvo-answer" reply into the page's outcome.
void take_answer(Operation* op, WebKitUserMessage* reply) {
  GVariant* params = webkit_user_message_get_parameters(reply);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(carriage::kAnswerFormat))) {
    fail(op, "unreadable answer");
    return;
  }
  const char* kind = nullptr;
  const char* text = nullptr;
  const char* prefix = nullptr;
  GVariant* inline_bytes = nullptr;
  guint64 offset = 0, size = 0;
  g_variant_get(params, "(&s&s@aytt&s)", &kind, &text, &inline_bytes, &offset, &size, &prefix);
  op->kind = kind;
  op->read_failure_prefix = prefix;
  GUnixFDList* list = webkit_user_message_get_fd_list(reply);
  // Bytes, and the text of a large JSON answer, which comes by descriptor like bytes.
  const bool bytes = op->kind == "bytes" || op->kind == "json-bytes" || (op->kind == "json" && list);
  if (!bytes) {
    g_variant_unref(inline_bytes);
    finish_text(op, op->kind.c_str(), text);
    return;
  }
  JSCContext* ctx = jsc_value_get_context(op->done);
  if (op->kind == "json") {
    // The text of a large JSON answer, read slice by slice into a JavaScript array.
    g_variant_unref(inline_bytes);
    op->fd = g_unix_fd_list_get(list, 0, nullptr);
    if (op->fd < 0) {
      fail(op, "the answer came without its descriptor");
      return;
    }
    op->offset = offset;
    op->size = size;
    op->array = jsc_value_new_array(ctx, G_TYPE_NONE);
    // Below the page's own timers and messages, which go on between the slices.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, read_text_slice, op, nullptr);
    return;
  }
  gsize n = 0;
  const void* data = g_variant_get_fixed_array(inline_bytes, &n, 1);
  const std::uint64_t length = list ? size : n;
  JSCValue* array = jsc_value_new_typed_array(ctx, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(length));
  if (!array || jsc_context_get_exception(ctx)) {
    jsc_context_clear_exception(ctx);
    if (array) g_object_unref(array);
    g_variant_unref(inline_bytes);
    fail(op, "not enough memory for " + std::to_string(length) + " bytes");
    return;
  }
  auto* target = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array, nullptr));
  if (!list) {
    if (n) std::memcpy(target, data, n);
    g_variant_unref(inline_bytes);
    finish(op, op->kind.c_str(), array);
    g_object_unref(array);
    return;
  }
  g_variant_unref(inline_bytes);
  op->fd = g_unix_fd_list_get(list, 0, nullptr);
  if (op->fd < 0) {
    g_object_unref(array);
    fail(op, "the answer came without its descriptor");
    return;
  }
  // The array is not yet visible to any script, so a worker thread may fill it.
  op->array = array;
  op->target = target;
  op->offset = offset;
  op->size = size;
  GTask* task = g_task_new(nullptr, nullptr, answer_read, op);
  g_task_set_task_data(task, op, nullptr);
  g_task_run_in_thread(task, read_answer_in_thread);
  g_object_unref(task);
}

void message_replied(GObject* source, GAsyncResult* result, gpointer data) {
  auto* op = static_cast<Operation*>(data);
  GError* err = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &err);
  if (!reply) {
    fail(op, err ? err->message : "no answer");
    if (err) g_error_free(err);
    return;
  }
  // The reply comes with a reference of its own (and with it the descriptor list it carries).
  if (g_object_is_floating(reply)) g_object_ref_sink(reply);
  take_answer(op, reply);
  g_object_unref(reply);
}

void send(Operation* op, WebKitUserMessage* message) {
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, op->page_id);
  if (!page) {
    g_object_ref_sink(message);
    g_object_unref(message);
    fail(op, "the page has gone");
    return;
  }
  webkit_web_page_send_message_to_view(page, message, nullptr, message_replied, op);
}

void send_call(Operation* op) {
  GVariantBuilder parts;
  g_variant_builder_init(&parts, G_VARIANT_TYPE("a(tt)"));
  for (const Part& p : op->parts) g_variant_builder_add(&parts, "(tt)", p.offset, p.length);
  GVariant* params = g_variant_new("(sssba(tt))", op->name.c_str(), op->args.c_str(), op->headers.c_str(),
                                   op->raw ? TRUE : FALSE, &parts);
  WebKitUserMessage* message = nullptr;
  if (op->memfd >= 0) {
    GUnixFDList* list = g_unix_fd_list_new_from_array(&op->memfd, 1);  // takes the descriptor
    op->memfd = -1;
    message = webkit_user_message_new_with_fd_list(carriage::kCallMessage, params, list);
    g_object_unref(list);
  } else {
    message = webkit_user_message_new(carriage::kCallMessage, params);
  }
  // The page's arrays are no longer needed once they are in the memory file.
  for (Part& p : op->parts) g_clear_object(&p.array);
  send(op, message);
}

// Writes the next slice of the parts into the memory file; sends the call once all are there.
gboolean write_slice(gpointer data) {
  auto* op = static_cast<Operation*>(data);
  std::size_t budget = kSliceBytes;
  while (op->part < op->parts.size() && budget > 0) {
    Part& p = op->parts[op->part];
    // Taken afresh each turn: the page's scripts ran in between.
    auto* bytes = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(p.array, nullptr));
    if (jsc_value_typed_array_get_size(p.array) != p.length) {
      fail(op, "the bytes changed while they were sent");
      return G_SOURCE_REMOVE;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(budget, p.length - op->written));
    if (int err = write_all(op->memfd, bytes + op->written, n)) {
      fail(op, std::string("the bytes could not be handed over: ") + g_strerror(err));
      return G_SOURCE_REMOVE;
    }
    op->written += n;
    budget -= n;
    if (op->written == p.length) {
      ++op->part;
      op->written = 0;
    }
  }
  if (op->part < op->parts.size()) return G_SOURCE_CONTINUE;
  // Sealed, the file's bytes can no longer change under the reader.
  if (::fcntl(op->memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    fail(op, std::string("the bytes could not be sealed: ") + g_strerror(errno));
    return G_SOURCE_REMOVE;
  }
  send_call(op);
  return G_SOURCE_REMOVE;
}

std::string string_of(JSCValue* v) {
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

JSCValue* argument(GPtrArray* args, guint i) {
  return i < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, i)) : nullptr;
}

// call(name, argsJson, headersJson, raw, parts, done)
void js_call(GPtrArray* args, gpointer data) {
  JSCContext* ctx = jsc_context_get_current();
  JSCValue* name = argument(args, 0);
  JSCValue* json = argument(args, 1);
  JSCValue* headers = argument(args, 2);
  JSCValue* raw = argument(args, 3);
  JSCValue* parts = argument(args, 4);
  JSCValue* done = argument(args, 5);
  if (!name || !jsc_value_is_string(name) || !json || !jsc_value_is_string(json) || !headers ||
      !jsc_value_is_string(headers) || !raw || !parts || !jsc_value_is_array(parts) || !done ||
      !jsc_value_is_function(done)) {
    jsc_context_throw(ctx, "call(name, argsJson, headersJson, raw, parts, done) expected");
    return;
  }
  auto* op = new Operation();
  op->page_id = *static_cast<guint64*>(data);
  op->done = JSC_VALUE(g_object_ref(done));
  op->name = string_of(name);
  op->args = string_of(json);
  op->headers = string_of(headers);
  op->raw = jsc_value_to_boolean(raw);
  JSCValue* length = jsc_value_object_get_property(parts, "length");
  const gint32 count = jsc_value_to_int32(length);
  g_object_unref(length);
  std::uint64_t offset = 0;
  for (gint32 i = 0; i < count; ++i) {
    JSCValue* part = jsc_value_object_get_property_at_index(parts, static_cast<guint>(i));
    if (!jsc_value_is_typed_array(part)) {
      g_object_unref(part);
      delete op;
      jsc_context_throw(ctx, "every part must be a typed array");
      return;
    }
    const std::uint64_t size = jsc_value_typed_array_get_size(part);
    op->parts.push_back(Part{part, offset, size});
    offset += size;
  }
  if (!op->parts.empty()) {
    op->memfd = ::memfd_create("zarvo-call", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (op->memfd < 0) {
      fail(op, std::string("no memory file for the bytes: ") + g_strerror(errno));
      return;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, write_slice, op, nullptr);
    return;
  }
  send_call(op);
}

// take(ticket, done)
void js_take(GPtrArray* args, gpointer data) {
  JSCContext* ctx = jsc_context_get_current();
  JSCValue* ticket = argument(args, 0);
  JSCValue* done = argument(args, 1);
  if (!ticket || !jsc_value_is_string(ticket) || !done || !jsc_value_is_function(done)) {
    jsc_context_throw(ctx, "take(ticket, done) expected");
    return;
  }
  auto* op = new Operation();
  op->page_id = *static_cast<guint64*>(data);
  op->done = JSC_VALUE(g_object_ref(done));
  op->ticket = string_of(ticket);
  send(op, webkit_user_message_new(carriage::kTakeMessage, g_variant_new("(s)", op->ticket.c_str())));
}

JSCValue* function(JSCContext* ctx, const char* name, GCallback callback, guint64 page_id) {
  auto* id = g_new(guint64, 1);
  *id = page_id;
  return jsc_value_new_function_variadic(ctx, name, callback, id, g_free, G_TYPE_NONE);
}

// Each new document of a page's main frame on the program's own origin gets the object; frames,
// other origins and other worlds get nothing.
void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !g_str_has_prefix(uri, "zarvo://localhost/")) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  const guint64 page_id = webkit_web_page_get_id(page);
  JSCValue* object = jsc_value_new_object(ctx, nullptr, nullptr);
  JSCValue* call = function(ctx, "call", G_CALLBACK(js_call), page_id);
  JSCValue* take = function(ctx, "take", G_CALLBACK(js_take), page_id);
  jsc_value_object_set_property(object, "call", call);
  jsc_value_object_set_property(object, "take", take);
  // The page's engine is reached through its context group; the frame's context gives it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef page_context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCValue* release = zarvo::platform::web_extension::memory_release_function(ctx, JSContextGetGroup(page_context));
  jsc_value_object_set_property(object, "release", release);
  g_object_unref(release);
  JSCValue* global = jsc_context_get_global_object(ctx);
  // Configurable, so that the bridge can take it out of the page's reach.
  jsc_value_object_define_property_data(global, carriage::kScriptGlobal, JSC_VALUE_PROPERTY_CONFIGURABLE, object);
  g_object_unref(global);
  g_object_unref(take);
  g_object_unref(call);
  g_object_unref(object);
  g_object_unref(ctx);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  // Blocks of 1 MiB and more (the pixels of page canvases and their preview frames above all) get
  // mappings of their own, which go back to the system as soon as they are freed. Without a fixed
  // threshold the allocator raises it to the largest block freed so far, and the pages drawn while
  // scrolling leave their freed pixels in the heap.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  g_extension = WEBKIT_WEB_EXTENSION(g_object_ref(extension));
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
}
