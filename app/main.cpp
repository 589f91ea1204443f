// The program's entry: the application object, the main window, the loop.
#include "Main.h"
#include "toolkit/Application.h"
#include "toolkit/Exceptions.h"

int main(int argc, char** argv) {
  Application application(argc, argv);
  try {
    TFormMain window;
    window.show();
    application.exec();
  } catch (const Exception& error) {
    Application::ShowException(error);
  }
  return 0;
}
