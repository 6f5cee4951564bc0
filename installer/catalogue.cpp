// The installer's message catalogue (see installer/nls.h).
//
// Each language lists only the messages the installer prints, by number; the
// tables are built from these lists at compile time, every other number being
// a reserved entry with the empty text. Building fails when a list misses a
// printed message, names one twice or names a number outside the catalogue.
// A translation keeps the printf conversions of the English text, in the
// same order, and leaves command lines, file and program names as they are.
#include "installer/nls.h"

#include <cstddef>

namespace {

// Turns six hand-written lists of number and text pairs, one per language, into six tables that a
// message number indexes directly. Every list passes through MakeTable while compiling, which
// checks it against kPrinted and places each text at its own number. The lists and the function
// stay private to this file, and only the six finished tables at the end are defined outside the
// unnamed namespace. The texts double as printf formats and menu prompts, so their conversions,
// line ends and answer keys must match the code that prints them and reads the replies.
struct Entry {
    // Used as an index into both the table and the seen flags, so it has to lie from 0 to
    // NLS_SETUP_MSG_COUNT - 1. MakeTable meets that by accepting only numbers found in kPrinted.
    int number;
    // Points to a string literal, which has static storage, so the pointer stays valid for the
    // whole run and nothing has to free it. A null pointer is rejected by MakeTable, but an empty
    // string would pass.
    const char* text;
};

// Numbers of the messages the installer prints.
constexpr int kPrinted[] = {
    SETUP_MSG_CANT_OPEN,     SETUP_MSG_NO_DISKS,     SETUP_MSG_NOT_ROOT,   SETUP_MSG_WORK_SPACE,
    SETUP_MSG_INSTALL_SPACE, SETUP_MSG_SHARED_SPACE, SETUP_MSG_NO_VERSION, SETUP_MSG_OLD_DAEMON,
    SETUP_MSG_CONTINUE,      SETUP_MSG_NO_ISIZE,     SETUP_MSG_RUNNING,    SETUP_MSG_CHOOSE,
    SETUP_MSG_WAIT,          SETUP_MSG_QUIT,         SETUP_MSG_SELECT,
};

// Taking the list by reference to an array keeps its length as N, which a plain pointer would
// lose. Being consteval, the function can run only during compilation, so its loops cost nothing
// when the installer starts. It checks numbers and null pointers but does not look inside the
// texts: a translation with a changed or reordered conversion still compiles, and has to be
// compared with the English list by hand.
template <size_t N>
consteval NlsSetupTable MakeTable(const Entry (&entries)[N]) {
    // Comparing lengths is half of the completeness check; the loop below does the other half.
    // With 15 numbers in kPrinted, a list of 14 stops here. Adding a 16th number to kPrinted makes
    // all six lists fail until each has a text for it.
    static_assert(N == std::size(kPrinted), "one text for every printed message");
    NlsSetupTable table{};
    // Has to come before the loop, since it overwrites every slot. Numbers that no entry names
    // then keep an empty string instead of a null pointer, which fputs and printf could not take
    // as a text.
    table.fill("");
    // One flag per message number, all false at first. It is sized like the catalogue and not like
    // the list, because it is indexed by number and not by position.
    bool seen[NLS_SETUP_MSG_COUNT] = {};
    // The order of a list does not matter, because each entry is stored by its number. The lists
    // share one order only so that translations are easy to compare.
    for (const Entry& entry : entries) {
        // Has to start as false for each entry; a value kept from the previous entry would let an
        // unlisted number through.
        bool printed = false;
        // A plain search through kPrinted, at most 15 comparisons for each entry. Its result is
        // tested before seen is indexed in the condition below, so a number that is not in
        // kPrinted, such as -1, is rejected without being used as an index.
        for (int number : kPrinted) printed = printed || number == entry.number;
        // Not a constant expression, so a bad list stops the build here.
        if (!printed || seen[entry.number] || entry.text == nullptr) throw "bad catalogue entry";
        // Set only after the check has passed; setting it earlier would make every entry look like
        // a duplicate of itself. If a list names SETUP_MSG_QUIT twice, the first entry sets the
        // flag and the second one fails the build.
        seen[entry.number] = true;
        table[entry.number] = entry.text;
    }
    // Reaching this point proves the list complete: it has as many entries as kPrinted, each
    // number is in kPrinted, and none occurs twice. Fifteen different numbers drawn from fifteen
    // leave none out.
    return table;
}

// Reference for the conversions in the other lists. %e takes a double: 2048 KiB arrives from
// checks.cpp as 2097152 bytes and prints as 2.097152e+06. In SETUP_MSG_NO_DISKS the slash before
// Install has to come from the argument, so "/tmp/" gives /tmp/Install/disks.
// SETUP_MSG_SHARED_SPACE has no final line break because EndForSpace adds one when the last
// character is not a newline. The two prompts, SETUP_MSG_CONTINUE and SETUP_MSG_SELECT, end in
// spaces so that the answer is typed on the same line.
constexpr Entry kEnglish[] = {
    {SETUP_MSG_CANT_OPEN, "ERROR: couldn't open %s"},
    {SETUP_MSG_NO_DISKS, "can't open file, %sInstall/disks"},
    {SETUP_MSG_NOT_ROOT, "%s is logged in\nYou must become root to run %s\n"},
    {SETUP_MSG_WORK_SPACE,
     "There isn't enough space in %s to perform the installation activities. The temporary work "
     "area should be at least %e bytes. Restart the installation procedure using a work area that "
     "has enough space. \nie: 1. Use /new_work_area_path in place of /tmp\n    2. Run `setup "
     "/new_work_area_path`\n"},
    {SETUP_MSG_INSTALL_SPACE,
     "There isn't enough space in %s to perform the installation activities. The install area "
     "should be at least %e bytes. Restart the installation procedure using an install area that "
     "has enough space. \nie: 1. Use /new_install_path in place of the default location\n    2. "
     "Run 'setup install /new_install_path'\n"},
    {SETUP_MSG_SHARED_SPACE,
     "There isn't enough space to perform the installation activities. As you are using a working "
     "directory, %s on the same partition as the install directory you have selected, %s this "
     "install requires %e bytes free. Please re-run the install specifing a different location "
     "for a working directory or install directory. Please see the readme if you need help with "
     "the syntax."},
    {SETUP_MSG_NO_VERSION, "failed ts get version"},
    {SETUP_MSG_OLD_DAEMON,
     "\nIf you currently have %s printer software installed that uses VPrintD\nprint daemon, you "
     "must delete all your %s print queues prior to installing\nthis package.\n\nNOTE: VPrintD is "
     "located in <install directory>/%s/%s\n"},
    {SETUP_MSG_CONTINUE, "\nDo You want to continue with the installation? [yn] "},
    {SETUP_MSG_NO_ISIZE, "Could not determine how much space needed for install, missing isize.\n"},
    {SETUP_MSG_RUNNING,
     "\nThe following processes are running.\nThe installer can not continue until these "
     "terminate:\n"},
    {SETUP_MSG_CHOOSE, "Would you like to:\n"},
    {SETUP_MSG_WAIT, "1.  Wait 30 seconds for these processes to terminate\n"},
    {SETUP_MSG_QUIT, "2.  Quit the installation\n"},
    {SETUP_MSG_SELECT, "\nEnter a selection:  "},
};

// The hint [yn] stays as it is, because readyForInstallation compares the reply with y, yes, n and
// no whatever the language; any other word makes it ask again. Accented letters can take more than
// one byte, as ó does in UTF-8, so the length of a text in bytes is not its width on the screen.
constexpr Entry kSpanish[] = {
    {SETUP_MSG_CANT_OPEN, "ERROR: no se pudo abrir %s"},
    {SETUP_MSG_NO_DISKS, "no se puede abrir el archivo %sInstall/disks"},
    {SETUP_MSG_NOT_ROOT, "%s ha iniciado la sesión\nDebe ser root para ejecutar %s\n"},
    {SETUP_MSG_WORK_SPACE,
     "No hay espacio suficiente en %s para realizar las tareas de instalación. El área de trabajo "
     "temporal debe tener al menos %e bytes. Reinicie el procedimiento de instalación con un área "
     "de trabajo que tenga espacio suficiente. \np. ej.: 1. Use /new_work_area_path en lugar de "
     "/tmp\n    2. Ejecute `setup /new_work_area_path`\n"},
    {SETUP_MSG_INSTALL_SPACE,
     "No hay espacio suficiente en %s para realizar las tareas de instalación. El área de "
     "instalación debe tener al menos %e bytes. Reinicie el procedimiento de instalación con un "
     "área de instalación que tenga espacio suficiente. \np. ej.: 1. Use /new_install_path en "
     "lugar de la ubicación predeterminada\n    2. Ejecute 'setup install /new_install_path'\n"},
    {SETUP_MSG_SHARED_SPACE,
     "No hay espacio suficiente para realizar las tareas de instalación. Como está utilizando un "
     "directorio de trabajo, %s, en la misma partición que el directorio de instalación que ha "
     "seleccionado, %s, esta instalación necesita %e bytes libres. Vuelva a ejecutar la "
     "instalación indicando otra ubicación para el directorio de trabajo o para el directorio de "
     "instalación. Consulte el archivo readme si necesita ayuda con la sintaxis."},
    {SETUP_MSG_NO_VERSION, "no se pudo obtener la versión"},
    {SETUP_MSG_OLD_DAEMON,
     "\nSi tiene instalado software de impresión %s que utiliza el demonio de impresión\nVPrintD, "
     "debe eliminar todas sus colas de impresión %s antes de instalar\neste paquete.\n\nNOTA: "
     "VPrintD se encuentra en <directorio de instalación>/%s/%s\n"},
    {SETUP_MSG_CONTINUE, "\n¿Desea continuar con la instalación? [yn] "},
    {SETUP_MSG_NO_ISIZE,
     "No se pudo determinar cuánto espacio necesita la instalación: falta isize.\n"},
    {SETUP_MSG_RUNNING,
     "\nSe están ejecutando los siguientes procesos.\nEl instalador no puede continuar hasta que "
     "terminen:\n"},
    {SETUP_MSG_CHOOSE, "¿Qué desea hacer?\n"},
    {SETUP_MSG_WAIT, "1.  Esperar 30 segundos a que terminen estos procesos\n"},
    {SETUP_MSG_QUIT, "2.  Salir de la instalación\n"},
    {SETUP_MSG_SELECT, "\nIntroduzca una opción:  "},
};

// Word order may change as long as the arguments keep their order. In SETUP_MSG_NOT_ROOT the
// program name moves to the front of the second sentence, yet it is still the second %s, so the
// user name fills the first one as in English.
constexpr Entry kItalian[] = {
    {SETUP_MSG_CANT_OPEN, "ERRORE: impossibile aprire %s"},
    {SETUP_MSG_NO_DISKS, "impossibile aprire il file %sInstall/disks"},
    {SETUP_MSG_NOT_ROOT, "%s ha effettuato l'accesso\nPer eseguire %s è necessario essere root\n"},
    {SETUP_MSG_WORK_SPACE,
     "Spazio insufficiente in %s per eseguire le operazioni di installazione. L'area di lavoro "
     "temporanea deve disporre di almeno %e byte. Riavviare la procedura di installazione "
     "utilizzando un'area di lavoro con spazio sufficiente. \nad es.: 1. Usare "
     "/new_work_area_path al posto di /tmp\n    2. Eseguire `setup /new_work_area_path`\n"},
    {SETUP_MSG_INSTALL_SPACE,
     "Spazio insufficiente in %s per eseguire le operazioni di installazione. L'area di "
     "installazione deve disporre di almeno %e byte. Riavviare la procedura di installazione "
     "utilizzando un'area di installazione con spazio sufficiente. \nad es.: 1. Usare "
     "/new_install_path al posto della posizione predefinita\n    2. Eseguire 'setup install "
     "/new_install_path'\n"},
    {SETUP_MSG_SHARED_SPACE,
     "Spazio insufficiente per eseguire le operazioni di installazione. Poiché la directory di "
     "lavoro in uso, %s, si trova sulla stessa partizione della directory di installazione "
     "selezionata, %s, questa installazione richiede %e byte liberi. Eseguire di nuovo "
     "l'installazione indicando una posizione diversa per la directory di lavoro o per la "
     "directory di installazione. Per un aiuto sulla sintassi, consultare il file readme."},
    {SETUP_MSG_NO_VERSION, "impossibile ottenere la versione"},
    {SETUP_MSG_OLD_DAEMON,
     "\nSe è installato un software di stampa %s che utilizza il demone di stampa\nVPrintD, prima "
     "di installare questo pacchetto è necessario eliminare tutte\nle code di stampa %s.\n\nNOTA: "
     "VPrintD si trova in <directory di installazione>/%s/%s\n"},
    {SETUP_MSG_CONTINUE, "\nContinuare con l'installazione? [yn] "},
    {SETUP_MSG_NO_ISIZE,
     "Impossibile determinare lo spazio necessario per l'installazione: manca isize.\n"},
    {SETUP_MSG_RUNNING,
     "\nSono in esecuzione i seguenti processi.\nL'installazione non può continuare finché non "
     "sono terminati:\n"},
    {SETUP_MSG_CHOOSE, "Scegliere un'azione:\n"},
    {SETUP_MSG_WAIT, "1.  Attendere 30 secondi che questi processi terminino\n"},
    {SETUP_MSG_QUIT, "2.  Uscire dall'installazione\n"},
    {SETUP_MSG_SELECT, "\nImmettere la scelta:  "},
};

// Neighbouring literals are joined with nothing between them, so a space at a break has to be
// written inside one of the pieces. "REMARQUE " followed by ": VPrintD" gives "REMARQUE :
// VPrintD"; without that space the colon would touch the word.
constexpr Entry kFrench[] = {
    {SETUP_MSG_CANT_OPEN, "ERREUR : impossible d'ouvrir %s"},
    {SETUP_MSG_NO_DISKS, "impossible d'ouvrir le fichier %sInstall/disks"},
    {SETUP_MSG_NOT_ROOT, "%s est connecté\nVous devez être root pour exécuter %s\n"},
    {SETUP_MSG_WORK_SPACE,
     "Il n'y a pas assez d'espace dans %s pour effectuer l'installation. La zone de travail "
     "temporaire doit disposer d'au moins %e octets. Relancez la procédure d'installation avec une "
     "zone de travail disposant de suffisamment d'espace. \npar ex. : 1. Utilisez "
     "/new_work_area_path au lieu de /tmp\n    2. Exécutez `setup /new_work_area_path`\n"},
    {SETUP_MSG_INSTALL_SPACE,
     "Il n'y a pas assez d'espace dans %s pour effectuer l'installation. La zone d'installation "
     "doit disposer d'au moins %e octets. Relancez la procédure d'installation avec une zone "
     "d'installation disposant de suffisamment d'espace. \npar ex. : 1. Utilisez "
     "/new_install_path au lieu de l'emplacement par défaut\n    2. Exécutez 'setup install "
     "/new_install_path'\n"},
    {SETUP_MSG_SHARED_SPACE,
     "Il n'y a pas assez d'espace pour effectuer l'installation. Comme votre répertoire de "
     "travail, %s, se trouve sur la même partition que le répertoire d'installation choisi, %s, "
     "cette installation nécessite %e octets libres. Relancez l'installation en indiquant un autre "
     "emplacement pour le répertoire de travail ou pour le répertoire d'installation. Consultez le "
     "fichier readme si vous avez besoin d'aide sur la syntaxe."},
    {SETUP_MSG_NO_VERSION, "impossible d'obtenir la version"},
    {SETUP_MSG_OLD_DAEMON,
     "\nSi un logiciel d'impression %s utilisant le démon d'impression VPrintD est\ninstallé, vous "
     "devez supprimer toutes vos files d'impression %s avant d'installer\nce paquet.\n\nREMARQUE "
     ": VPrintD se trouve dans <répertoire d'installation>/%s/%s\n"},
    {SETUP_MSG_CONTINUE, "\nVoulez-vous poursuivre l'installation ? [yn] "},
    {SETUP_MSG_NO_ISIZE,
     "Impossible de déterminer l'espace nécessaire à l'installation : le fichier isize est "
     "absent.\n"},
    {SETUP_MSG_RUNNING,
     "\nLes processus suivants sont en cours d'exécution.\nL'installation ne peut pas continuer "
     "tant qu'ils ne sont pas terminés :\n"},
    {SETUP_MSG_CHOOSE, "Voulez-vous :\n"},
    {SETUP_MSG_WAIT, "1.  Attendre 30 secondes la fin de ces processus\n"},
    {SETUP_MSG_QUIT, "2.  Quitter l'installation\n"},
    {SETUP_MSG_SELECT, "\nEntrez votre choix :  "},
};

// A break may also fall inside an indent. In SETUP_MSG_INSTALL_SPACE one piece ends with a newline
// and one space and the next begins with three spaces, which together make the four-space indent
// of step 2. In SETUP_MSG_OLD_DAEMON the hyphen after %s belongs to the text, so the maker name is
// joined to the noun that follows it.
constexpr Entry kGerman[] = {
    {SETUP_MSG_CANT_OPEN, "FEHLER: %s konnte nicht geöffnet werden"},
    {SETUP_MSG_NO_DISKS, "Datei %sInstall/disks kann nicht geöffnet werden"},
    {SETUP_MSG_NOT_ROOT, "%s ist angemeldet\nSie müssen root sein, um %s auszuführen\n"},
    {SETUP_MSG_WORK_SPACE,
     "In %s ist nicht genug Platz für die Installation. Der temporäre Arbeitsbereich muss "
     "mindestens %e Byte groß sein. Starten Sie die Installation erneut mit einem Arbeitsbereich, "
     "der genug Platz bietet. \nz. B.: 1. Verwenden Sie /new_work_area_path anstelle von /tmp\n    "
     "2. Führen Sie `setup /new_work_area_path` aus\n"},
    {SETUP_MSG_INSTALL_SPACE,
     "In %s ist nicht genug Platz für die Installation. Der Installationsbereich muss mindestens "
     "%e Byte groß sein. Starten Sie die Installation erneut mit einem Installationsbereich, der "
     "genug Platz bietet. \nz. B.: 1. Verwenden Sie /new_install_path anstelle des Standardorts\n "
     "   2. Führen Sie 'setup install /new_install_path' aus\n"},
    {SETUP_MSG_SHARED_SPACE,
     "Für die Installation ist nicht genug Platz vorhanden. Da Ihr Arbeitsverzeichnis %s auf "
     "derselben Partition liegt wie das gewählte Installationsverzeichnis %s, benötigt diese "
     "Installation %e Byte freien Speicherplatz. Starten Sie die Installation erneut und geben "
     "Sie ein anderes Arbeits- oder Installationsverzeichnis an. Hilfe zur Syntax finden Sie in "
     "der Readme-Datei."},
    {SETUP_MSG_NO_VERSION, "Version konnte nicht ermittelt werden"},
    {SETUP_MSG_OLD_DAEMON,
     "\nWenn Sie %s-Druckersoftware installiert haben, die den Druckdämon VPrintD\nverwendet, "
     "müssen Sie vor der Installation dieses Pakets alle Ihre\n%s-Druckwarteschlangen "
     "löschen.\n\nHINWEIS: VPrintD befindet sich in <Installationsverzeichnis>/%s/%s\n"},
    {SETUP_MSG_CONTINUE, "\nMöchten Sie die Installation fortsetzen? [yn] "},
    {SETUP_MSG_NO_ISIZE,
     "Der für die Installation benötigte Platz kann nicht ermittelt werden, isize fehlt.\n"},
    {SETUP_MSG_RUNNING,
     "\nDie folgenden Prozesse laufen.\nDie Installation kann erst fortgesetzt werden, wenn sie "
     "beendet sind:\n"},
    {SETUP_MSG_CHOOSE, "Möchten Sie:\n"},
    {SETUP_MSG_WAIT, "1.  30 Sekunden warten, bis diese Prozesse beendet sind\n"},
    {SETUP_MSG_QUIT, "2.  Die Installation abbrechen\n"},
    {SETUP_MSG_SELECT, "\nIhre Auswahl:  "},
};

// The menu lines have to keep their meaning as well as their numbers: QuitForRunningProcesses
// treats 1 as waiting and 2 as quitting. The 30 seconds in SETUP_MSG_WAIT are its six looks, each
// after a sleep of 5 seconds, so a change to that loop needs a change to this text in every
// language.
constexpr Entry kPortuguese[] = {
    {SETUP_MSG_CANT_OPEN, "ERRO: não foi possível abrir %s"},
    {SETUP_MSG_NO_DISKS, "não é possível abrir o arquivo %sInstall/disks"},
    {SETUP_MSG_NOT_ROOT, "%s está conectado\nVocê precisa ser root para executar %s\n"},
    {SETUP_MSG_WORK_SPACE,
     "Não há espaço suficiente em %s para realizar as atividades de instalação. A área de "
     "trabalho temporária deve ter pelo menos %e bytes. Reinicie o procedimento de instalação "
     "usando uma área de trabalho com espaço suficiente. \nex.: 1. Use /new_work_area_path em vez "
     "de /tmp\n    2. Execute `setup /new_work_area_path`\n"},
    {SETUP_MSG_INSTALL_SPACE,
     "Não há espaço suficiente em %s para realizar as atividades de instalação. A área de "
     "instalação deve ter pelo menos %e bytes. Reinicie o procedimento de instalação usando uma "
     "área de instalação com espaço suficiente. \nex.: 1. Use /new_install_path em vez do local "
     "padrão\n    2. Execute 'setup install /new_install_path'\n"},
    {SETUP_MSG_SHARED_SPACE,
     "Não há espaço suficiente para realizar as atividades de instalação. Como você está usando um "
     "diretório de trabalho, %s, na mesma partição do diretório de instalação selecionado, %s, "
     "esta instalação requer %e bytes livres. Execute a instalação novamente especificando um "
     "local diferente para o diretório de trabalho ou para o diretório de instalação. Consulte o "
     "arquivo readme se precisar de ajuda com a sintaxe."},
    {SETUP_MSG_NO_VERSION, "falha ao obter a versão"},
    {SETUP_MSG_OLD_DAEMON,
     "\nSe você tiver instalado um software de impressão %s que usa o daemon de "
     "impressão\nVPrintD, "
     "deverá excluir todas as suas filas de impressão %s antes de instalar\neste "
     "pacote.\n\nOBSERVAÇÃO: VPrintD fica em <diretório de instalação>/%s/%s\n"},
    {SETUP_MSG_CONTINUE, "\nDeseja continuar com a instalação? [yn] "},
    {SETUP_MSG_NO_ISIZE,
     "Não foi possível determinar o espaço necessário para a instalação: falta o isize.\n"},
    {SETUP_MSG_RUNNING,
     "\nOs seguintes processos estão em execução.\nO instalador não pode continuar até que eles "
     "terminem:\n"},
    {SETUP_MSG_CHOOSE, "O que você deseja fazer?\n"},
    {SETUP_MSG_WAIT, "1.  Aguardar 30 segundos até que esses processos terminem\n"},
    {SETUP_MSG_QUIT, "2.  Sair da instalação\n"},
    {SETUP_MSG_SELECT, "\nDigite uma opção:  "},
};

}  // namespace

// The call is evaluated by the compiler, so this table and the five below are complete before any
// code runs, including constructors of global objects in other source files. A const object at
// namespace scope is local to its file unless an earlier declaration says extern, so the names
// here have to match their declarations exactly to be usable elsewhere.
const NlsSetupTable NLS_ENGLISH = MakeTable(kEnglish);
const NlsSetupTable NLS_SPANISH = MakeTable(kSpanish);
const NlsSetupTable NLS_ITALIAN = MakeTable(kItalian);
const NlsSetupTable NLS_FRENCH = MakeTable(kFrench);
const NlsSetupTable NLS_GERMAN = MakeTable(kGerman);
// A further language needs its own Entry list in the namespace above and a definition like this
// one. MakeTable applies the same checks to it without being changed.
const NlsSetupTable NLS_PORTUGUESE = MakeTable(kPortuguese);
