/*
 * Loads PDFium at run time and fills a table of function pointers from its exported names. The
 * library is initialised after all names have been found, and the finished table then owns the
 * module. Its destructor undoes both steps, so documents and pages made through the table must be
 * gone by then.
 */
#include "src/native_reader/render/pdfium_library.h"

#include <dlfcn.h>

#include "src/native_reader/reader_codes.h"

namespace zarvo::native_reader {

namespace {

// dlerror answers null when no error is pending, and a std::string must not be built from null.
std::string loader_text(const char* fallback) {
  const char* text = dlerror();
  return text ? std::string(text) : std::string(fallback);
}

}  // namespace

PdfiumLibrary::~PdfiumLibrary() {
  // This function's code lives in the module, so it has to run before dlclose unmaps it.
  if (destroy_library) destroy_library();
  if (module) dlclose(module);
}

ReaderResult<std::unique_ptr<PdfiumLibrary>> load_pdfium(const std::filesystem::path& path) {
  // dlopen searches the system's library directories for a name without a slash; an absolute path
  // rules that out.
  if (!path.is_absolute()) return reader_error(kPdfiumLibraryPath);
  dlerror();
  // Local binding: the library's symbols never satisfy another module's references.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return reader_error(kPdfiumLibraryPrefix + loader_text("dlopen failed without a reason"));

  void (*init_library)() = nullptr;
  auto lib = std::make_unique<PdfiumLibrary>();
  bool missing = false;
  std::string missing_text;
  // Once a name is missing the later calls do nothing, so the text reported belongs to the first
  // missing one.
  auto bind = [&](auto& slot, const char* name) {
    if (missing) return;
    dlerror();
    void* symbol = dlsym(module, name);
    if (!symbol) {
      missing = true;
      missing_text = loader_text("dlsym failed without a reason");
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  bind(init_library, "FPDF_InitLibrary");
  bind(lib->destroy_library, "FPDF_DestroyLibrary");
  bind(lib->load_mem_document, "FPDF_LoadMemDocument64");
  bind(lib->close_document, "FPDF_CloseDocument");
  bind(lib->get_page_count, "FPDF_GetPageCount");
  bind(lib->load_page, "FPDF_LoadPage");
  bind(lib->close_page, "FPDF_ClosePage");
  bind(lib->get_page_width, "FPDF_GetPageWidthF");
  bind(lib->get_page_height, "FPDF_GetPageHeightF");
  bind(lib->bitmap_create, "FPDFBitmap_CreateEx");
  bind(lib->bitmap_destroy, "FPDFBitmap_Destroy");
  bind(lib->bitmap_fill_rect, "FPDFBitmap_FillRect");
  bind(lib->render_page_bitmap, "FPDF_RenderPageBitmap");
  if (missing) {
    lib->destroy_library = nullptr;  // never initialised: nothing to destroy
    // lib->module is still null here, so the destructor will not close the module a second time.
    dlclose(module);
    return reader_error(kPdfiumSymbolPrefix + missing_text);
  }
  lib->module = module;
  init_library();
  return lib;
}

}  // namespace zarvo::native_reader
