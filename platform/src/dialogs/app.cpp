// The application object: start, then the end of the program's run.
#include "platform/dialogs.h"

int CWinApp::Run() {
  if (InitInstance() && m_pMainWnd) m_pMainWnd->DoModal();
  return ExitInstance();
}
