// What libfoliofetch.so offers its hosts (everything else stays hidden).
#pragma once

#define FOLIOFETCH_EXPORT __attribute__((visibility("default")))
