; The Windows installer of the movie screen saver. VIEWER.SCR and its movie go twice: into the
; system folder of the saver's own bitness (where the screen-saver settings list savers) and into
; the program folder, whose path is the same for 32- and 64-bit programs (a 32-bit program asking
; for system32 is sent to SysWOW64), with vev.exe, the README and the uninstaller. Start-menu
; entries open the saver's settings and the uninstaller.
;
; Making it the current screen saver is a choice, off unless asked for (the component, or /CURRENT
; on a silent install). What it replaces is kept in the uninstall key so that uninstalling puts
; the previous saver back, or removes the values where there were none.
;
; makensis -D defines the inputs: VERSION, BITS (32 or 64, the saver's), SCR, MOVIE, TOOL,
; README (paths on the build machine), OUTFILE.
!ifndef VERSION | BITS | SCR | MOVIE | TOOL | README | OUTFILE
  !error "makensis needs -DVERSION -DBITS -DSCR -DMOVIE -DTOOL -DREADME -DOUTFILE"
!endif

; The installer has the saver's bitness, so the system folder and the registry view it sees are
; the saver's own, without redirection to switch off.
!if ${BITS} == 64
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Vev Movie Screen Saver"
!define PUBLISHER "The vev developers"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vev"
!define DESKTOP "Control Panel\Desktop"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!if ${BITS} == 64
  InstallDir "$PROGRAMFILES64\Vev"
!else
  InstallDir "$PROGRAMFILES\Vev"
!endif
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${__FILEDIR__}\..\viewer.ico"
!define MUI_UNICON "${__FILEDIR__}\..\viewer.ico"
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The system folder that holds the saver, as the value that names the current saver must spell it
; for programs of either bitness.
!macro SaverSystemPath VAR
  StrCpy ${VAR} "$SYSDIR\VIEWER.SCR"
  !if ${BITS} == 32
    ${If} ${RunningX64}
      StrCpy ${VAR} "$WINDIR\SysWOW64\VIEWER.SCR"
    ${EndIf}
  !endif
!macroend

Section "Screen saver" SecSaver
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$SYSDIR"
  File "/oname=VIEWER.SCR" "${SCR}"
  File "/oname=VIEWER.vev" "${MOVIE}"
  SetOutPath "$INSTDIR"
  File "/oname=VIEWER.SCR" "${SCR}"
  File "/oname=VIEWER.vev" "${MOVIE}"
  File "/oname=vev.exe" "${TOOL}"
  File "/oname=README.txt" "${README}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Screen saver settings.lnk" "$INSTDIR\VIEWER.SCR" "/c" \
    "$INSTDIR\VIEWER.SCR" 0
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Read me.lnk" "$INSTDIR\README.txt"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Uninstall.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\VIEWER.SCR,0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$SYSDIR" "/M=VIEWER.* /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Use as screen saver" SecCurrent
  !insertmacro SaverSystemPath $1
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  ${If} ${Errors}
    WriteRegDWORD HKLM "${UNINST_KEY}" "PreviousSaverAbsent" 1
    DeleteRegValue HKLM "${UNINST_KEY}" "PreviousSaver"
    Call RememberActive
  ${ElseIf} $0 == $1
    ; Already the current one. Installed again over an install that made it so, what that install
    ; kept stays; otherwise there is nothing to put back, as this saver goes with the uninstall.
    ClearErrors
    ReadRegStr $2 HKLM "${UNINST_KEY}" "CurrentSaver"
    ${If} ${Errors}
      WriteRegDWORD HKLM "${UNINST_KEY}" "PreviousSaverAbsent" 1
      Call RememberActive
    ${EndIf}
  ${Else}
    WriteRegStr HKLM "${UNINST_KEY}" "PreviousSaver" $0
    DeleteRegValue HKLM "${UNINST_KEY}" "PreviousSaverAbsent"
    Call RememberActive
  ${EndIf}
  WriteRegStr HKLM "${UNINST_KEY}" "CurrentSaver" $1
  WriteRegStr HKCU "${DESKTOP}" "SCRNSAVE.EXE" $1
  WriteRegStr HKCU "${DESKTOP}" "ScreenSaveActive" "1"
SectionEnd

; Keeps ScreenSaveActive as it is, or a mark that there is none, for the uninstaller.
Function RememberActive
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP}" "ScreenSaveActive"
  ${If} ${Errors}
    WriteRegDWORD HKLM "${UNINST_KEY}" "PreviousActiveAbsent" 1
    DeleteRegValue HKLM "${UNINST_KEY}" "PreviousActive"
  ${Else}
    WriteRegStr HKLM "${UNINST_KEY}" "PreviousActive" $0
    DeleteRegValue HKLM "${UNINST_KEY}" "PreviousActiveAbsent"
  ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSaver} \
    "The screen saver and its sample movie, the vev tool, and Start-menu entries."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecCurrent} \
    "Make it the current screen saver. Uninstalling puts the previous one back."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  !if ${BITS} == 64
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP "This screen saver needs 64-bit Windows."
      Abort
    ${EndIf}
    SetRegView 64
  !endif
  ; /CURRENT selects the choice for a silent install (or ticks it on the page).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CURRENT" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecCurrent} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  !if ${BITS} == 64
    SetRegView 64
  !endif
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The previous saver comes back only while ours is still the current one: a choice made since
  ; is the user's.
  ClearErrors
  ReadRegStr $1 HKLM "${UNINST_KEY}" "CurrentSaver"
  ${IfNot} ${Errors}
    ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
    ${If} $0 == $1
      ReadRegDWORD $2 HKLM "${UNINST_KEY}" "PreviousSaverAbsent"
      ${If} $2 == 1
        DeleteRegValue HKCU "${DESKTOP}" "SCRNSAVE.EXE"
      ${Else}
        ReadRegStr $2 HKLM "${UNINST_KEY}" "PreviousSaver"
        WriteRegStr HKCU "${DESKTOP}" "SCRNSAVE.EXE" $2
      ${EndIf}
      ReadRegDWORD $2 HKLM "${UNINST_KEY}" "PreviousActiveAbsent"
      ${If} $2 == 1
        DeleteRegValue HKCU "${DESKTOP}" "ScreenSaveActive"
      ${Else}
        ReadRegStr $2 HKLM "${UNINST_KEY}" "PreviousActive"
        WriteRegStr HKCU "${DESKTOP}" "ScreenSaveActive" $2
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ; A saver that is playing cannot be removed now: it goes at the next start.
  Delete /REBOOTOK "$SYSDIR\VIEWER.SCR"
  Delete "$SYSDIR\VIEWER.vev"
  Delete "$SMPROGRAMS\${PRODUCT}\Screen saver settings.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Read me.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete /REBOOTOK "$INSTDIR\VIEWER.SCR"
  Delete "$INSTDIR\VIEWER.vev"
  Delete "$INSTDIR\vev.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
  ; Uninstall.exe runs from a copy in a temporary folder, so that it can remove itself; a running
  ; program's file cannot be removed, so the copy goes at the next start, and its folder after it.
  ${GetFileName} "$EXEDIR" $0
  StrCpy $0 $0 4
  ${If} $0 == "~nsu"
  ${AndIf} "$EXEDIR" != "$INSTDIR"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
SectionEnd
