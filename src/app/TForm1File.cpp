// Loading and saving G-code files.
#include "app/TForm1.h"

void TForm1::loadClick() {}

void TForm1::SalvaClick() {}
