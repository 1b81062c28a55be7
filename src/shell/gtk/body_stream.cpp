#include "shell/gtk/body_stream.h"

namespace shell::gtk {
namespace {

struct BodyInputStream {
  GInputStream parent;
  std::shared_ptr<ResponseBodyStream>* source;
};

struct BodyInputStreamClass {
  GInputStreamClass parent_class;
};

GType body_input_stream_get_type();
gpointer body_input_stream_parent_class = nullptr;

gssize body_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = reinterpret_cast<BodyInputStream*>(stream);
  auto got = (*self->source)->read(static_cast<char*>(buffer), count);
  if (!got) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the stored file could not be read");
    return -1;
  }
  return static_cast<gssize>(*got);
}

void body_finalize(GObject* object) {
  auto* self = reinterpret_cast<BodyInputStream*>(object);
  delete self->source;
  self->source = nullptr;
  G_OBJECT_CLASS(body_input_stream_parent_class)->finalize(object);
}

void body_class_init(gpointer klass, gpointer) {
  body_input_stream_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = body_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = body_read;
}

GType body_input_stream_get_type() {
  static GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(BodyInputStreamClass);
    info.class_init = body_class_init;
    info.instance_size = sizeof(BodyInputStream);
    return g_type_register_static(G_TYPE_INPUT_STREAM, "OmbreluteBodyInputStream", &info, GTypeFlags{});
  }();
  return type;
}

}  // namespace

GInputStream* new_body_input_stream(std::shared_ptr<ResponseBodyStream> source) {
  auto* stream = static_cast<BodyInputStream*>(g_object_new(body_input_stream_get_type(), nullptr));
  stream->source = new std::shared_ptr<ResponseBodyStream>(std::move(source));
  return G_INPUT_STREAM(stream);
}

}  // namespace shell::gtk
