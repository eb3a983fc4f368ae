// The check of a proposed topic name (the topic editor and the add-topic
// prompt). The alert goes through MsgBox, so tests answer it with an answer
// script. Main thread only.
#pragma once

#include <QString>

// The localisation key of the first rule a proposed topic name breaks, or
// null when it is acceptable. The name is stripped of leading and trailing
// white space and line breaks first; then, in order:
//   empty                                     "input_cannot_be_empty"
//   a decimal digit of any script             "words_cannot_contain_digits"
//   a backslash                               "input_must_only_contain_letters_dashes_or_spaces"
//   begins or ends with "-" or a space        "first_and_last_characters_cannot_be_dashes_or_space"
//   a "-" or space without a letter on both
//   sides "dashes_and_spaces_must_be_enclosed_by_letters_on_both_sides"
// Any other character, punctuation included, is accepted.
const char *TopicText_Problem(const QString &name);

// True when name is acceptable; otherwise shows the localised reason with
// a one-button alert on the next turn of the event loop and returns false.
bool TopicText_Validate(const QString &name);
