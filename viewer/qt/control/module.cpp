// libfolioview.so: the viewer control (FolioProcess, control/folio_process.hpp)
// and everything behind it, linked whole from folioviewui; only the control
// is exported.
