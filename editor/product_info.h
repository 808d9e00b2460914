// Product data the About panel shows and links to. Built in as constants,
// never read from a file or a setting, so nothing outside the plug-in can
// change what the panel says or where its link leads.
//   kDeveloperName, kCopyrightNotice, kLicenceNotice   shown as they stand
//   kDonationUrl       the donation page the link button opens (https only)
//   kSansFontVersion, kMonoFontVersion   versions of the embedded IBM Plex
//                      files (their name records say "Version <this>")
//   sdkCredit()        "VST 3 SDK <version> (<licence>)" for the SDK built in
//   fontCredit()       the rasteriser and the fonts with their licences
#pragma once

#include <string>

namespace ktr::ui {

inline constexpr const char* kDeveloperName = "Tessaloom Audio";
inline constexpr const char* kCopyrightNotice = "\u00a9 2026 Tessaloom Audio";
inline constexpr const char* kLicenceNotice = "Freeware";
inline constexpr const char* kDonationUrl = "https://tessaloom.example/donate";
inline constexpr const char* kSansFontVersion = "3.201";
inline constexpr const char* kMonoFontVersion = "2.3";

std::string sdkCredit();
std::string fontCredit();

} // namespace ktr::ui
