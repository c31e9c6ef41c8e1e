/*
 * Decodes a PNG image with gdk-pixbuf and either reports its size or scales it into a colour
 * bitmap and a mask. decode_png is the shared step: it feeds the bytes to a PNG-only loader,
 * closes the loader, and returns a copy with an alpha channel. Later code can therefore rely on
 * four bytes per pixel.
 */
#include "platform/icon_resource.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <climits>
#include <memory>
#include <string>

namespace veyla::platform {

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

// Frees the error it is given. A null error gives "unknown error".
std::string take_message(GError* error) {
  std::string message = error ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::expected<Ref<GdkPixbuf>, std::string> decode_png(std::span<const std::uint8_t> image) {
  GError* error = nullptr;
  Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &error));
  if (!loader) return std::unexpected(take_message(error));
  bool written = gdk_pixbuf_loader_write(loader.get(), image.data(), image.size(), &error);
  // Close in every case: a loader must not be dropped unclosed.
  bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  if (!written || !closed) return std::unexpected(take_message(error));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return std::unexpected("no image in the data");
  // The loader owns its pixbuf, so this new pixbuf, with its own reference, outlives the loader.
  // An image without alpha gets fully opaque alpha.
  Ref<GdkPixbuf> with_alpha(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!with_alpha) return std::unexpected("no memory for the image's pixels");
  return with_alpha;
}

}  // namespace

// Desktops here have no system-wide icon metric; this is the size Windows reports by default.
IconSize large_icon_size() { return {32, 32}; }

std::expected<IconSize, std::string> image_size(std::span<const std::uint8_t> image) {
  auto decoded = decode_png(image);
  if (!decoded) return std::unexpected("the icon image cannot be decoded: " + decoded.error());
  return IconSize{gdk_pixbuf_get_width(decoded->get()), gdk_pixbuf_get_height(decoded->get())};
}

std::expected<IconBitmaps, std::string> load_icon(std::span<const std::uint8_t> image,
                                                  std::uint32_t width, std::uint32_t height) {
  // gdk-pixbuf takes sizes as int, so zero and sizes above INT_MAX are refused before decoding.
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
    return std::unexpected("icon size " + size_text(width, height) + " is not usable");
  }
  auto decoded = decode_png(image);
  if (!decoded) return std::unexpected("the icon image cannot be decoded: " + decoded.error());
  Ref<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(decoded->get(), static_cast<int>(width),
                                                static_cast<int>(height), GDK_INTERP_HYPER));
  if (!scaled) return std::unexpected("the icon cannot be scaled to " + size_text(width, height));

  const guint8* pixels = gdk_pixbuf_read_pixels(scaled.get());
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(scaled.get()));
  IconBitmaps bitmaps{width, height, {}, {}};
  bitmaps.color.reserve(std::size_t{width} * height * 4);
  bitmaps.mask.reserve(std::size_t{width} * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Rows are stride bytes apart, which may be more than width * 4.
      const guint8* rgba = pixels + y * stride + x * 4;
      // RGBA becomes BGRA: a pixel (10, 20, 30, 128) is stored as 30, 20, 10, 128.
      bitmaps.color.insert(bitmaps.color.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
      // A monochrome mask read as 32-bit pixels: black where opaque, white where transparent.
      std::uint8_t level = rgba[3] == 0 ? 0xFF : 0x00;
      bitmaps.mask.insert(bitmaps.mask.end(), {level, level, level, 0});
    }
  }
  return bitmaps;
}

}  // namespace veyla::platform
