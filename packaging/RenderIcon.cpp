// Renders the application's scalable icon to a square PNG of a given size,
// for the icon theme's fixed-size folders. Build-time tool; depends on
// gdk-pixbuf (with its SVG loader).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ICON.svg SIZE OUT.png\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size <= 0 || size > 1024) {
    std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[2]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
  if (pixbuf == nullptr || !gdk_pixbuf_save(pixbuf, argv[3], "png", &error, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error ? error->message : "cannot render");
    return 1;
  }
  g_object_unref(pixbuf);
  return 0;
}
