// The examination workflow: the action buttons, the waiting state and the reply notice.

#include "window/UnitForm.h"

namespace tarvolin::window {

void TForm1::ButtonPrzeslijClick() {}
void TForm1::ButtonStartClick() {}
void TForm1::NOWYClick() {}
void TForm1::BitBtnAnulujOczekiwanieClick() {}
void TForm1::Button2Click() {}
void TForm1::Button3Click() {}
void TForm1::BtnWYNClick() {}
void TForm1::Timer1Timer() {}

void TForm1::SetWaiting(bool) {}
void TForm1::Pause(int) {}
int TForm1::SelectedProgram() const {
    return 1;
}
int TForm1::SelectedLayout() const {
    return 1;
}
void TForm1::NotifyReply() {}
void TForm1::StartReader() {}
void TForm1::StopReader() {}

}  // namespace tarvolin::window
