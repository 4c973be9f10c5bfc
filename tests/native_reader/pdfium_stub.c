/* A library that looks like PDFium but lacks FPDF_RenderPageBitmap: loading it must fail on that
   symbol. */
void FPDF_InitLibrary(void) {}
void FPDF_DestroyLibrary(void) {}
void* FPDF_LoadMemDocument64(const void* data, unsigned long size, const char* password) { return 0; }
void FPDF_CloseDocument(void* document) {}
int FPDF_GetPageCount(void* document) { return 0; }
void* FPDF_LoadPage(void* document, int index) { return 0; }
void FPDF_ClosePage(void* page) {}
float FPDF_GetPageWidthF(void* page) { return 0; }
float FPDF_GetPageHeightF(void* page) { return 0; }
void* FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride) { return 0; }
void FPDFBitmap_Destroy(void* bitmap) {}
int FPDFBitmap_FillRect(void* bitmap, int left, int top, int width, int height, unsigned long color) { return 0; }
