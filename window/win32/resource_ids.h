#pragma once

// The resources that subnetchat.exe carries, named for the code and for the resource
// script alike, which is why these are macros.
#define SUBNETCHAT_ICON_ID 1
