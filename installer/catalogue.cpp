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

struct Entry {
    int number;
    const char* text;
};

// Numbers of the messages the installer prints.
constexpr int kPrinted[] = {3, 21, 35, 49, 55, 56, 60, 62, 63, 65, 66, 67, 68, 69, 70};

template <size_t N>
consteval NlsSetupTable MakeTable(const Entry (&entries)[N]) {
    static_assert(N == std::size(kPrinted), "one text for every printed message");
    NlsSetupTable table{};
    table.fill("");
    bool seen[NLS_SETUP_MSG_COUNT] = {};
    for (const Entry& entry : entries) {
        bool printed = false;
        for (int number : kPrinted) printed = printed || number == entry.number;
        // Not a constant expression, so a bad list stops the build here.
        if (!printed || seen[entry.number] || entry.text == nullptr) throw "bad catalogue entry";
        seen[entry.number] = true;
        table[entry.number] = entry.text;
    }
    return table;
}

constexpr Entry kEnglish[] = {
    {3, "ERROR: couldn't open %s"},
    {21, "can't open file, %sInstall/disks"},
    {35, "%s is logged in\nYou must become root to run %s\n"},
    {49,
     "There isn't enough space in %s to perform the installation activities. The temporary work "
     "area should be at least %e bytes. Restart the installation procedure using a work area that "
     "has enough space. \nie: 1. Use /new_work_area_path in place of /tmp\n    2. Run `setup "
     "/new_work_area_path`\n"},
    {55,
     "There isn't enough space in %s to perform the installation activities. The install area "
     "should be at least %e bytes. Restart the installation procedure using an install area that "
     "has enough space. \nie: 1. Use /new_install_path in place of the default location\n    2. "
     "Run 'setup install /new_install_path'\n"},
    {56,
     "There isn't enough space to perform the installation activities. As you are using a working "
     "directory, %s on the same partition as the install directory you have selected, %s this "
     "install requires %e bytes free. Please re-run the install specifing a different location "
     "for a working directory or install directory. Please see the readme if you need help with "
     "the syntax."},
    {60, "failed ts get version"},
    {62,
     "\nIf you currently have %s printer software installed that uses VPrintD\nprint daemon, you "
     "must delete all your %s print queues prior to installing\nthis package.\n\nNOTE: VPrintD is "
     "located in <install directory>/%s/%s\n"},
    {63, "\nDo You want to continue with the installation? [yn] "},
    {65, "Could not determine how much space needed for install, missing isize.\n"},
    {66,
     "\nThe following processes are running.\nThe installer can not continue until these "
     "terminate:\n"},
    {67, "Would you like to:\n"},
    {68, "1.  Wait 30 seconds for these processes to terminate\n"},
    {69, "2.  Quit the installation\n"},
    {70, "\nEnter a selection:  "},
};

constexpr Entry kSpanish[] = {
    {3, "ERROR: no se pudo abrir %s"},
    {21, "no se puede abrir el archivo %sInstall/disks"},
    {35, "%s ha iniciado la sesión\nDebe ser root para ejecutar %s\n"},
    {49,
     "No hay espacio suficiente en %s para realizar las tareas de instalación. El área de trabajo "
     "temporal debe tener al menos %e bytes. Reinicie el procedimiento de instalación con un área "
     "de trabajo que tenga espacio suficiente. \np. ej.: 1. Use /new_work_area_path en lugar de "
     "/tmp\n    2. Ejecute `setup /new_work_area_path`\n"},
    {55,
     "No hay espacio suficiente en %s para realizar las tareas de instalación. El área de "
     "instalación debe tener al menos %e bytes. Reinicie el procedimiento de instalación con un "
     "área de instalación que tenga espacio suficiente. \np. ej.: 1. Use /new_install_path en "
     "lugar de la ubicación predeterminada\n    2. Ejecute 'setup install /new_install_path'\n"},
    {56,
     "No hay espacio suficiente para realizar las tareas de instalación. Como está utilizando un "
     "directorio de trabajo, %s, en la misma partición que el directorio de instalación que ha "
     "seleccionado, %s, esta instalación necesita %e bytes libres. Vuelva a ejecutar la "
     "instalación indicando otra ubicación para el directorio de trabajo o para el directorio de "
     "instalación. Consulte el archivo readme si necesita ayuda con la sintaxis."},
    {60, "no se pudo obtener la versión"},
    {62,
     "\nSi tiene instalado software de impresión %s que utiliza el demonio de impresión\nVPrintD, "
     "debe eliminar todas sus colas de impresión %s antes de instalar\neste paquete.\n\nNOTA: "
     "VPrintD se encuentra en <directorio de instalación>/%s/%s\n"},
    {63, "\n¿Desea continuar con la instalación? [yn] "},
    {65, "No se pudo determinar cuánto espacio necesita la instalación: falta isize.\n"},
    {66,
     "\nSe están ejecutando los siguientes procesos.\nEl instalador no puede continuar hasta que "
     "terminen:\n"},
    {67, "¿Qué desea hacer?\n"},
    {68, "1.  Esperar 30 segundos a que terminen estos procesos\n"},
    {69, "2.  Salir de la instalación\n"},
    {70, "\nIntroduzca una opción:  "},
};

constexpr Entry kItalian[] = {
    {3, "ERRORE: impossibile aprire %s"},
    {21, "impossibile aprire il file %sInstall/disks"},
    {35, "%s ha effettuato l'accesso\nPer eseguire %s è necessario essere root\n"},
    {49,
     "Spazio insufficiente in %s per eseguire le operazioni di installazione. L'area di lavoro "
     "temporanea deve disporre di almeno %e byte. Riavviare la procedura di installazione "
     "utilizzando un'area di lavoro con spazio sufficiente. \nad es.: 1. Usare "
     "/new_work_area_path al posto di /tmp\n    2. Eseguire `setup /new_work_area_path`\n"},
    {55,
     "Spazio insufficiente in %s per eseguire le operazioni di installazione. L'area di "
     "installazione deve disporre di almeno %e byte. Riavviare la procedura di installazione "
     "utilizzando un'area di installazione con spazio sufficiente. \nad es.: 1. Usare "
     "/new_install_path al posto della posizione predefinita\n    2. Eseguire 'setup install "
     "/new_install_path'\n"},
    {56,
     "Spazio insufficiente per eseguire le operazioni di installazione. Poiché la directory di "
     "lavoro in uso, %s, si trova sulla stessa partizione della directory di installazione "
     "selezionata, %s, questa installazione richiede %e byte liberi. Eseguire di nuovo "
     "l'installazione indicando una posizione diversa per la directory di lavoro o per la "
     "directory di installazione. Per un aiuto sulla sintassi, consultare il file readme."},
    {60, "impossibile ottenere la versione"},
    {62,
     "\nSe è installato un software di stampa %s che utilizza il demone di stampa\nVPrintD, prima "
     "di installare questo pacchetto è necessario eliminare tutte\nle code di stampa %s.\n\nNOTA: "
     "VPrintD si trova in <directory di installazione>/%s/%s\n"},
    {63, "\nContinuare con l'installazione? [yn] "},
    {65, "Impossibile determinare lo spazio necessario per l'installazione: manca isize.\n"},
    {66,
     "\nSono in esecuzione i seguenti processi.\nL'installazione non può continuare finché non "
     "sono terminati:\n"},
    {67, "Scegliere un'azione:\n"},
    {68, "1.  Attendere 30 secondi che questi processi terminino\n"},
    {69, "2.  Uscire dall'installazione\n"},
    {70, "\nImmettere la scelta:  "},
};

constexpr Entry kFrench[] = {
    {3, "ERREUR : impossible d'ouvrir %s"},
    {21, "impossible d'ouvrir le fichier %sInstall/disks"},
    {35, "%s est connecté\nVous devez être root pour exécuter %s\n"},
    {49,
     "Il n'y a pas assez d'espace dans %s pour effectuer l'installation. La zone de travail "
     "temporaire doit disposer d'au moins %e octets. Relancez la procédure d'installation avec une "
     "zone de travail disposant de suffisamment d'espace. \npar ex. : 1. Utilisez "
     "/new_work_area_path au lieu de /tmp\n    2. Exécutez `setup /new_work_area_path`\n"},
    {55,
     "Il n'y a pas assez d'espace dans %s pour effectuer l'installation. La zone d'installation "
     "doit disposer d'au moins %e octets. Relancez la procédure d'installation avec une zone "
     "d'installation disposant de suffisamment d'espace. \npar ex. : 1. Utilisez "
     "/new_install_path au lieu de l'emplacement par défaut\n    2. Exécutez 'setup install "
     "/new_install_path'\n"},
    {56,
     "Il n'y a pas assez d'espace pour effectuer l'installation. Comme votre répertoire de "
     "travail, %s, se trouve sur la même partition que le répertoire d'installation choisi, %s, "
     "cette installation nécessite %e octets libres. Relancez l'installation en indiquant un autre "
     "emplacement pour le répertoire de travail ou pour le répertoire d'installation. Consultez le "
     "fichier readme si vous avez besoin d'aide sur la syntaxe."},
    {60, "impossible d'obtenir la version"},
    {62,
     "\nSi un logiciel d'impression %s utilisant le démon d'impression VPrintD est\ninstallé, vous "
     "devez supprimer toutes vos files d'impression %s avant d'installer\nce paquet.\n\nREMARQUE "
     ": VPrintD se trouve dans <répertoire d'installation>/%s/%s\n"},
    {63, "\nVoulez-vous poursuivre l'installation ? [yn] "},
    {65,
     "Impossible de déterminer l'espace nécessaire à l'installation : le fichier isize est "
     "absent.\n"},
    {66,
     "\nLes processus suivants sont en cours d'exécution.\nL'installation ne peut pas continuer "
     "tant qu'ils ne sont pas terminés :\n"},
    {67, "Voulez-vous :\n"},
    {68, "1.  Attendre 30 secondes la fin de ces processus\n"},
    {69, "2.  Quitter l'installation\n"},
    {70, "\nEntrez votre choix :  "},
};

constexpr Entry kGerman[] = {
    {3, "FEHLER: %s konnte nicht geöffnet werden"},
    {21, "Datei %sInstall/disks kann nicht geöffnet werden"},
    {35, "%s ist angemeldet\nSie müssen root sein, um %s auszuführen\n"},
    {49,
     "In %s ist nicht genug Platz für die Installation. Der temporäre Arbeitsbereich muss "
     "mindestens %e Byte groß sein. Starten Sie die Installation erneut mit einem Arbeitsbereich, "
     "der genug Platz bietet. \nz. B.: 1. Verwenden Sie /new_work_area_path anstelle von /tmp\n    "
     "2. Führen Sie `setup /new_work_area_path` aus\n"},
    {55,
     "In %s ist nicht genug Platz für die Installation. Der Installationsbereich muss mindestens "
     "%e Byte groß sein. Starten Sie die Installation erneut mit einem Installationsbereich, der "
     "genug Platz bietet. \nz. B.: 1. Verwenden Sie /new_install_path anstelle des Standardorts\n "
     "   2. Führen Sie 'setup install /new_install_path' aus\n"},
    {56,
     "Für die Installation ist nicht genug Platz vorhanden. Da Ihr Arbeitsverzeichnis %s auf "
     "derselben Partition liegt wie das gewählte Installationsverzeichnis %s, benötigt diese "
     "Installation %e Byte freien Speicherplatz. Starten Sie die Installation erneut und geben "
     "Sie ein anderes Arbeits- oder Installationsverzeichnis an. Hilfe zur Syntax finden Sie in "
     "der Readme-Datei."},
    {60, "Version konnte nicht ermittelt werden"},
    {62,
     "\nWenn Sie %s-Druckersoftware installiert haben, die den Druckdämon VPrintD\nverwendet, "
     "müssen Sie vor der Installation dieses Pakets alle Ihre\n%s-Druckwarteschlangen "
     "löschen.\n\nHINWEIS: VPrintD befindet sich in <Installationsverzeichnis>/%s/%s\n"},
    {63, "\nMöchten Sie die Installation fortsetzen? [yn] "},
    {65, "Der für die Installation benötigte Platz kann nicht ermittelt werden, isize fehlt.\n"},
    {66,
     "\nDie folgenden Prozesse laufen.\nDie Installation kann erst fortgesetzt werden, wenn sie "
     "beendet sind:\n"},
    {67, "Möchten Sie:\n"},
    {68, "1.  30 Sekunden warten, bis diese Prozesse beendet sind\n"},
    {69, "2.  Die Installation abbrechen\n"},
    {70, "\nIhre Auswahl:  "},
};

constexpr Entry kPortuguese[] = {
    {3, "ERRO: não foi possível abrir %s"},
    {21, "não é possível abrir o arquivo %sInstall/disks"},
    {35, "%s está conectado\nVocê precisa ser root para executar %s\n"},
    {49,
     "Não há espaço suficiente em %s para realizar as atividades de instalação. A área de "
     "trabalho temporária deve ter pelo menos %e bytes. Reinicie o procedimento de instalação "
     "usando uma área de trabalho com espaço suficiente. \nex.: 1. Use /new_work_area_path em vez "
     "de /tmp\n    2. Execute `setup /new_work_area_path`\n"},
    {55,
     "Não há espaço suficiente em %s para realizar as atividades de instalação. A área de "
     "instalação deve ter pelo menos %e bytes. Reinicie o procedimento de instalação usando uma "
     "área de instalação com espaço suficiente. \nex.: 1. Use /new_install_path em vez do local "
     "padrão\n    2. Execute 'setup install /new_install_path'\n"},
    {56,
     "Não há espaço suficiente para realizar as atividades de instalação. Como você está usando um "
     "diretório de trabalho, %s, na mesma partição do diretório de instalação selecionado, %s, "
     "esta instalação requer %e bytes livres. Execute a instalação novamente especificando um "
     "local diferente para o diretório de trabalho ou para o diretório de instalação. Consulte o "
     "arquivo readme se precisar de ajuda com a sintaxe."},
    {60, "falha ao obter a versão"},
    {62,
     "\nSe você tiver instalado um software de impressão %s que usa o daemon de "
     "impressão\nVPrintD, "
     "deverá excluir todas as suas filas de impressão %s antes de instalar\neste "
     "pacote.\n\nOBSERVAÇÃO: VPrintD fica em <diretório de instalação>/%s/%s\n"},
    {63, "\nDeseja continuar com a instalação? [yn] "},
    {65, "Não foi possível determinar o espaço necessário para a instalação: falta o isize.\n"},
    {66,
     "\nOs seguintes processos estão em execução.\nO instalador não pode continuar até que eles "
     "terminem:\n"},
    {67, "O que você deseja fazer?\n"},
    {68, "1.  Aguardar 30 segundos até que esses processos terminem\n"},
    {69, "2.  Sair da instalação\n"},
    {70, "\nDigite uma opção:  "},
};

}  // namespace

const NlsSetupTable NLS_ENGLISH = MakeTable(kEnglish);
const NlsSetupTable NLS_SPANISH = MakeTable(kSpanish);
const NlsSetupTable NLS_ITALIAN = MakeTable(kItalian);
const NlsSetupTable NLS_FRENCH = MakeTable(kFrench);
const NlsSetupTable NLS_GERMAN = MakeTable(kGerman);
const NlsSetupTable NLS_PORTUGUESE = MakeTable(kPortuguese);
