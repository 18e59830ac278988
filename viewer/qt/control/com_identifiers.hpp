// The viewer control's COM identity, kept for a Windows build: class,
// interfaces, type library and the registry values its registration writes.
// Nothing on Linux reads them.
#pragma once

namespace folio::view::com {

inline constexpr const char* kClassId = "{790C9565-F779-4F3E-912F-0EF1385FE5A0}";
inline constexpr const char* kInterfaceId = "{1331B15D-56A1-4F1E-8158-26EC92AB3DA7}";
inline constexpr const char* kEventsInterfaceId = "{EA9BCBDB-2ACC-405B-B12D-C0B33F82E056}";
inline constexpr const char* kTypeLibraryId = "{1949D185-4C6D-4A72-A3C9-14581541FCFA}";
inline constexpr const char* kTypeLibraryVersion = "1.0";
inline constexpr const char* kTypeLibraryName = "FOLIOVIEWLib";
inline constexpr const char* kTypeLibraryHelp = "Folioview 1.0 Type Library";
inline constexpr const char* kClassHelp = "FolioProcess Class";
inline constexpr const char* kInterfaceHelp = "IFolioProcess Interface";
inline constexpr const char* kEventsHelp = "_IFolioProcessEvents Interface";
inline constexpr const char* kDisplayImageHelp = "method DisplayImage";
inline constexpr int kDisplayImageDispatchId = 1;

inline constexpr const char* kProgId = "Folioview.FolioProcess.1";
inline constexpr const char* kVersionIndependentProgId = "Folioview.FolioProcess";
inline constexpr const char* kThreadingModel = "Apartment";
inline constexpr const char* kToolboxBitmapSuffix = ", 104";
inline constexpr const char* kMiscStatus = "0";
inline constexpr const char* kMiscStatusAspect1 = "131473";  // 0x20191
// Natural extent: 2 inches square.
inline constexpr int kNaturalExtentHimetric = 5080;

// HRESULTs of DisplayImage.
inline constexpr long kOk = 0;
inline constexpr long kOutOfMemory = static_cast<long>(0x8007000EL);

}  // namespace folio::view::com
