; The Windows installer of the movie screen saver: VIEWER.SCR and its movie go into the system
; folder (where the screen-saver settings list savers), vev.exe and the README into the program
; folder; an option makes it the current screen saver. makensis -D defines the inputs:
;   VERSION, SCR, MOVIE, TOOL, README (paths on the build machine), OUTFILE.
Unicode true
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"

!ifndef VERSION | SCR | MOVIE | TOOL | README | OUTFILE
  !error "makensis needs -DVERSION -DSCR -DMOVIE -DTOOL -DREADME -DOUTFILE"
!endif

Name "Vev Movie Screen Saver ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vev"
RequestExecutionLevel admin
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vev"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "This screen saver needs 64-bit Windows."
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Screen saver and movie" SecSaver
  SectionIn RO
  ; The 64-bit system folder, not the 32-bit one an installer is redirected to.
  ${DisableX64FSRedirection}
  SetOutPath "$SYSDIR"
  File "/oname=VIEWER.SCR" "${SCR}"
  File "/oname=VIEWER.vev" "${MOVIE}"
  ${EnableX64FSRedirection}
  SetOutPath "$INSTDIR"
  File "/oname=vev.exe" "${TOOL}"
  File "/oname=README.txt" "${README}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "Vev Movie Screen Saver"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

Section "Make it the current screen saver" SecCurrent
  ${DisableX64FSRedirection}
  WriteRegStr HKCU "Control Panel\Desktop" "SCRNSAVE.EXE" "$SYSDIR\VIEWER.SCR"
  WriteRegStr HKCU "Control Panel\Desktop" "ScreenSaveActive" "1"
  ${EnableX64FSRedirection}
SectionEnd

Section "Uninstall"
  ${DisableX64FSRedirection}
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${If} $0 == "$SYSDIR\VIEWER.SCR"
    DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${EndIf}
  Delete "$SYSDIR\VIEWER.SCR"
  Delete "$SYSDIR\VIEWER.vev"
  ${EnableX64FSRedirection}
  Delete "$INSTDIR\vev.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
