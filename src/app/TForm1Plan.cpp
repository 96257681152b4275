// The operation editor and the operation list.
#include "app/TForm1.h"

void TForm1::bar_daChange() {}
void TForm1::bar_AChange() {}
void TForm1::Edit2ChangeTracking() {}
void TForm1::Edit3ChangeTracking() {}
void TForm1::Check_gradienteChange() {}
void TForm1::ComboColoreClosePopup() {}
void TForm1::Combo_estrusoreClosePopup() {}
void TForm1::AggiungiClick() {}
void TForm1::ModificaClick() {}
void TForm1::rimuoviClick() {}
void TForm1::svuotaClick() {}
void TForm1::list_operazioniItemClick() {}
