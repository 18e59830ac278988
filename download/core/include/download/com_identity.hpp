// The identity the download control carries as a browser control: class and
// interface identifiers, type library, ProgIDs, dispatch ids and registry
// values. Kept for a build that registers it; the Linux build hosts the
// control as a Qt widget under the same member names.
#pragma once

namespace folio::download::com {

inline constexpr const char* kClassId = "{1155F882-CFC3-440A-87E1-2F67F804DC87}";
inline constexpr const char* kInterfaceId = "{A25DE8AC-EE1E-423A-872B-42EBDAF57CAE}";
inline constexpr const char* kTypeLibraryId = "{B07AD1C5-7D3C-4AEC-90C9-940F7216428F}";
inline constexpr const char* kTypeLibraryName = "FOLIOFETCHLib";
inline constexpr const char* kTypeLibraryHelp = "Foliofetch 1.0 Type Library";
inline constexpr const char* kTypeLibraryVersion = "1.0";
inline constexpr int kTypeLibraryResource = 1;
inline constexpr const char* kClassName = "FolioGet";
inline constexpr const char* kClassHelp = "FolioGet Class";
inline constexpr const char* kInterfaceName = "IFolioGet";
inline constexpr const char* kInterfaceHelp = "IFolioGet Interface";
inline constexpr const char* kProgId = "Foliofetch.FolioGet.1";
inline constexpr const char* kVersionIndependentProgId = "Foliofetch.FolioGet";
inline constexpr const char* kThreadingModel = "Apartment";
inline constexpr const char* kToolboxBitmapSuffix = ", 101";
inline constexpr int kToolboxBitmapResource = 101;
inline constexpr const char* kMiscStatus = "0";
// Recompose on resize, can't link inside, inside-out, activate when visible, set client site first.
inline constexpr const char* kMiscStatusAspect1 = "131473";
inline constexpr unsigned kMiscStatusAspect1Value = 0x20191;
inline constexpr const char* kVersion = "1.0";

// Members of IFolioGet.
inline constexpr int kDispidDownloadImage = 1;
inline constexpr int kDispidFilePath = 2;
inline constexpr const char* kDownloadImage = "DownloadImage";
inline constexpr const char* kFilePath = "bstrFilePath";

// Resources.
inline constexpr int kDialogResource = 101;
inline constexpr int kIconResource = 101;
inline constexpr int kPageHeadTemplate = 105;
inline constexpr int kPageBodyTemplate = 106;
inline constexpr int kAnimationResource = 106;

// Natural size of the control, in pixels.
inline constexpr int kNaturalWidth = 340;
inline constexpr int kNaturalHeight = 200;

}  // namespace folio::download::com
