// Until the number text's own header is here: the one declaration of it that the geometry uses.
#pragma once

// The value that a reader in double precision takes from the shortest text of value: what a map
// compiler sees of a number written so.
double text_value(float value);
