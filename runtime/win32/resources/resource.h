#pragma once

// Resource ids shared by the resource script and the code that loads them.

// The program's icon: the window class's big and small icons, and Explorer's, which takes the
// icon with the lowest id.
#define IDI_ORVANEL 1
