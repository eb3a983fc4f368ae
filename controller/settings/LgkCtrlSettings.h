// The logic controller's access to the user's settings: the settings list
// (MapCommon/PList.h) of the loaded vocabulary (store/TVXDictManProps.h), read
// and written by setting id. The windows and the controller use these
// rather than the list itself.
//
// Settings live in the vocabulary: every successful store marks the
// vocabulary changed (TVXDictMan_IsChanged), even when the value is the
// same, and reaches the disk only when the vocabulary is saved. With no
// vocabulary loaded every read gives its default and every store fails.
// Main thread only.
#pragma once

// 1 and *value = the stored number when id holds a number; otherwise
// *value = defaultValue and 0 (no vocabulary, id 0 or absent, or a text
// under id). 0 and nothing written for a null value.
int LgkCtrl_GetPropertyDWord(int id, unsigned *value, int defaultValue);

// Stores value as a number under id, creating the entry when create is
// set. 1, or 0 for no vocabulary, id 0, a missing entry without create, an
// entry that holds a text, or no memory.
int LgkCtrl_SetPropertyDWord(int id, int value, int create);

// 1 and *text = the stored text (owned by the settings list, valid until
// its texts change; null for an entry stored without text) when id holds a
// text; otherwise *text = defaultText and 0. 0 and nothing written for a
// null text pointer.
int LgkCtrl_GetPropertyString(int id, unsigned short **text, const unsigned short *defaultText);

// Stores a copy of text (UTF-16, terminated; null: no text) under id,
// creating the entry when create is set. 1, or 0 for no vocabulary, id 0,
// a missing entry without create, an entry that holds a number, or no
// memory.
int LgkCtrl_SetPropertyString(int id, const unsigned short *text, int create);
