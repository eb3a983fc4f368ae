// TVXHotKeys: the thin wrappers through which the logic controller and read
// mode put transient keys (arrows, Return, Enter, Escape, Space, the number
// keys) into the input method's hot-key table, over the input-method
// server's table writers (host/IMSvr.h).
//
// A key is a virtual key code with four modifier flags, which become the
// table's mask: Shift 0x200, Control 0x1000, Option 0x800, Command 0x100.
// The three-valued flag that the stored hot keys carry is not used here.
// Main thread only, like the server.
#pragma once

#include <cstdint>

// Adds (keyCode, mask) to the table. 1 when it is there afterwards; 0 when
// the server is not initialised or the table is full or locked.
int TVXHK_SetHotKey(uint16_t keyCode, int triFlag, int shift, int control, int option, int command);
// Removes that pair. 1 when it was there and is removed, else 0.
int TVXHK_ClearHotKey(uint16_t keyCode, int triFlag, int shift, int control, int option,
                      int command);
// Empties the hot-key table and clears the number keys. 1 when the server
// is initialised and both steps succeed.
int TVKHK_ClearHotKeys();
// With first or last <= 0 clears the number keys; else stores the digit
// range and, by type, the keyboard parts: 0 the number row only, 1 the
// keypad only, 2 both; any other type leaves the parts as they were.
void TVXHK_SetActiveNumKeyRange(int first, int last, int type);
// Escape (53, no modifiers) in the table, counted: each enable needs its
// disable. The first enable adds it and the last disable removes it (the
// server's result); the others answer 1. An enable whose add fails (server
// down) is not counted, so a later enable adds the key.
int TVXHK_EnableEscHotKey(int enable);
// The block-all byte. The input method clears it itself when Escape comes
// while it is set; reading it is an atomic load that any thread may make.
void TVXHK_SetBlockAllKeystrokes(int flag);
int TVXHK_IsBlockingAllKeystrokes();
