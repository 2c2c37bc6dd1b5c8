// The --help texts.
#include "help_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

constexpr std::string_view kCommon = N_(R"(
Common options:
  --module PATH     the PKCS#11 module (sets ZTCORE_MODULE; default: the software
                    token libztpkcs11.so next to libztcore)
  --token LABEL|SERIAL
                    the token to work on, by label or serial number (sets
                    ZTCORE_TOKEN; default: the first initialised token)
  --pin-file FILE   the user PIN is the first line of FILE ("-": standard input)
  --templates standard|specified|auto
                    the attribute templates of new keys and certificates (sets
                    ZTCORE_TEMPLATES; default in zt: standard, which other PKCS#11
                    tools can read)
  --help            this text
The user PIN comes from --pin-file, else the environment variable ZT_PIN, else a prompt
naming the token, without echo, when standard input is a terminal, else the library's
default user PIN (ZTCORE_DEFAULT_USER_PIN, else the built-in default). The prompt offers
no default: type the PIN, the default one included.
)");

// A line that ends in a backslash ends its raw string there and gives the backslash as a
// literal of its own: xgettext would splice such a line into the next one.
constexpr std::string_view kTool =
    N_(R"(Usage: zt [--module PATH] [--token LABEL|SERIAL] [--pin-file FILE] SUBCOMMAND [ARGUMENTS]

Prepares a GOST token for a qualified electronic-signature certificate.

Subcommands:
  token init --label LABEL      initialise the token in the free slot and set its PINs
  token list [--json]           list the slots and their tokens
  container create NAME         make a key container (a GOST key pair)
  container list [--json]       list the containers, their keys and certificates
  container delete NAME         remove a container (asks, or --yes)
  request create --kind KIND --container NAME --out FILE [fields]
                                make a new container and a PKCS#10 request for it
                                (--existing: a request for an existing container)
  request batch FILE.csv --out-dir DIR
                                one container and request per row (resumable)
  request check FILE            check a request against the qualified-certificate rules
  request renew NAME            a new container and request with NAME's certificate's subject
                                (--batch: every certificate that expires within --within DAYS)
  cert get NAME FILE|-          write the container's certificate (PEM, or --der)
  cert show NAME|FILE|-         print a certificate's subject, issuer, validity...
  cert install FILE|- NAME      install the certificate in FILE into the container
  cert install-batch DIR        install every certificate of DIR by its key
  pin change                    change the user PIN
  pin unblock                   the SO sets a new user PIN (after a lock)
  dump [--json]                 print every object of the token
  report [--expiring DAYS] [--json]
                                every token, container and certificate with its validity
  error CODE                    print the description of an error code

Run "zt SUBCOMMAND --help" for the details of each.

The whole job by hand:
  zt token init --label "My token"
  zt request create --kind person --container me --out me.csr )"
       "\\"
       R"(
      --surname Ivanov --given-name "Ivan Ivanovich" --common-name "Ivanov Ivan" )"
       "\\"
       R"(
      --snils 11223344595 --inn 500100732259 --country RU --region "77 Moscow" )"
       "\\"
       R"(
      --locality Moscow --email ivan@example.org
  (have me.csr signed by the certification authority, which returns me.cer)
  zt cert install me.cer me
  zt cert get me me.pem
  zt dump

Exit status: 0 on success; 1 on failure, with "zt: error 0x<code> (<NAME>): <description>"
on standard error (NAME as in PKCS#11, e.g. CKR_PIN_INCORRECT, or the library's LIBR_
name; an English sentence follows unless LC_ALL, LC_MESSAGES or LANG is Russian); 2 for
a usage error. Standard output carries only results, standard error one line per
failure: the library's own line "Error code= ..." goes to ztcore.log in the current
directory.

Options:
  --version         print the version
)");

constexpr std::string_view kToken = N_(R"(Usage: zt token init --label LABEL [--so-pin-file FILE] [--pin-file FILE]
       zt token list

Token administration through standard PKCS#11 calls on the module.
Run "zt token init --help" or "zt token list --help" for the details.
)");

constexpr std::string_view kTokenInit =
    N_(R"(Usage: zt token init --label LABEL [--so-pin-file FILE] [--pin-file FILE] [--module PATH]

Initialises the token in the free slot (the last slot the module lists, which must hold
a token that is not initialised yet: zt never re-initialises a token) with C_InitToken,
then sets the user PIN with C_InitPIN as the security officer. Prints the label.

  --label LABEL       the token label, at most 32 bytes of UTF-8
  --so-pin-file FILE  the SO PIN is the first line of FILE
  --pin-file FILE     the new user PIN is the first line of FILE

The SO PIN comes from --so-pin-file, else ZT_SO_PIN, else a prompt on a terminal, else
ZTCORE_DEFAULT_SO_PIN, else the built-in default. The user PIN comes from --pin-file,
else ZT_PIN, else a prompt on a terminal, else ZTCORE_DEFAULT_USER_PIN, else the
built-in default. The module is --module, else ZTCORE_MODULE, else libztpkcs11.so next
to libztcore, else in the pkcs11/ folder beside it, else in the system's PKCS#11 module
folder, else libztpkcs11.so from the loader's search path.
)");

constexpr std::string_view kTokenList = N_(R"(Usage: zt token list [--json] [--token LABEL|SERIAL] [--module PATH]

Lists every slot of the module, one block per slot: slot id, description,
manufacturer and flags, and for a slot holding a token its label, manufacturer, model,
serial number, flags and the key algorithms its mechanisms allow. A token whose flags
lack "token initialised" is free for "zt token init". With --token only the slot of
that token is listed. --json prints one JSON array of objects with the members slot,
description, manufacturer, flags and token (null, or label, manufacturer, model,
serial, flags, initialised, min_pin_length, max_pin_length and key_algorithms: an
array of the algorithm names, null when the mechanism list cannot be read).
)");

constexpr std::string_view kContainer = N_(R"(Usage: zt container create NAME
       zt container list [--json]
       zt container delete NAME [--yes]

Run "zt container ACTION --help" for the details.
)");

constexpr std::string_view kContainerList = N_(R"(Usage: zt container list [--json] [common options]

Lists the containers of the token (logged in as the user): for each its name, key
algorithm, whether it holds a certificate, and the certificate's subject and end of
validity. --json prints one JSON array of objects with the members name,
key_algorithm, has_certificate, subject and valid_until (null without a certificate).
)");

constexpr std::string_view kContainerDelete = N_(R"(Usage: zt container delete NAME [--yes] [common options]

Removes container NAME from the token for good: its certificate, public key and
private key. On a terminal zt asks for confirmation (y or yes; another answer deletes
nothing and exits with 1); elsewhere --yes must be given. Prints NAME.
)");

constexpr std::string_view kContainerCreate =
    N_(R"(Usage: zt container create NAME [--key-algorithm ALG] [--paramset OID]
                           [common options]

Makes a key container on the token: a GOST key pair whose CKA_ID is NAME. Fails when a
container of that name exists. Prints NAME.

  --key-algorithm ALG  gost2001 (the default), gost2012-256 or gost2012-512
                       (sets ZTCORE_KEY_ALGORITHM)
  --paramset OID       the parameter set as a dotted OID (sets ZTCORE_KEY_PARAMSET;
                       default CryptoPro A 1.2.643.2.2.35.1, for gost2012-512 TC26 A
                       1.2.643.7.1.2.1.2.1)
)");

constexpr std::string_view kReport = N_(R"(Usage: zt report [--expiring DAYS] [--json] [common options]

Lists every initialised token of every slot of the module (or the one --token names):
its label and serial, then each container with its key algorithm and parameter set, and
its certificate's commonName, serial number, issuer and validity with the days left. A
container without a certificate and a certificate without keys are shown as such.

zt logs in only to read the private keys, and only with a PIN given (--pin-file or
ZT_PIN for every token, else a prompt per token on a terminal); the default PIN is never
tried, nor is a PIN whose last try is left. A token without a login is listed with what
its public objects show and a note; a token that cannot be read is listed with a note,
and the others still are.

  --expiring DAYS   only the certificates that expire within DAYS days (or have
                    expired); exit status 1 when there is one, for monitoring
  --json            the same as a JSON array of tokens, for scripts
)");

constexpr std::string_view kRequest = N_(R"(Usage: zt request create --kind KIND --container NAME --out FILE [fields]
       zt request batch FILE.csv --out-dir DIR [--no-check]
       zt request check FILE|- [--subject-rules 2011|2021] [--json]
       zt request renew NAME [--container NEW] [--out FILE]
       zt request renew --batch [--within DAYS] [--out-dir DIR]

Run "zt request ACTION --help" for the details.
)");

constexpr std::string_view kRequestRenew =
    N_(R"(Usage: zt request renew NAME [--container NEW] [--out FILE] [--key-algorithm ALG]
                        [--paramset OID] [--subject-rules RULES] [--no-check]
       zt request renew --batch [--within DAYS] [--out-dir DIR] [--key-algorithm ALG]
                        [--paramset OID] [--subject-rules RULES] [--no-check]
                        [common options]

Reads the certificate of container NAME and makes a new container NEW with a new key
pair and a request with the same subject, of the kind the subject implies, under the key
algorithm and subject rules given or in force (ZTCORE_KEY_ALGORITHM, ZTCORE_SUBJECT_RULES).
Under the 2021 rules a legal entity's INN of the 2011 rules (00 and ten digits) becomes
INNLE, ten digits; back under the 2011 rules INNLE becomes INN with 00 first. NAME and
its certificate stay as they are. Prints NEW and FILE. The fields are checked as "zt
request create" checks them, and so is the request written (--no-check skips both). A
subject with an attribute outside the request fields fails, naming it, and makes nothing.

  --container NEW   the new container (default NAME with the year appended: NAME-2027,
                    or a year NAME ends with replaced)
  --out FILE        the request (default NEW.csr)
  --batch           renew every container whose certificate expires within --within
                    DAYS days (default 30) or has expired, each request as DIR/NEW.csr
                    (--out-dir, default the current folder), with a summary line per
                    container on standard output and in DIR/summary.txt; a container
                    whose renewal and its request exist is skipped, so the command can be
                    repeated. Exit status 1 when one failed.
  --key-algorithm ALG, --paramset OID, --subject-rules RULES
                    as for "zt request create"
)");

constexpr std::string_view kRequestCheck = N_(R"(Usage: zt request check FILE|- [--subject-rules 2011|2021] [--json]

Reads a PKCS#10 request (PEM, DER or one line of base64), verifies its signature with
its own public key (GOST R 34.10-2001, 2012 with 256 or 512 bits) and prints its key
and parameter set, its subject (each attribute with its short name, Russian label and
string type) and its extensions, then every rule of a qualified certificate's request
it breaks, each naming the attribute, what is wrong and what the rule says:
  - the fields its kind needs and the ones its kind leaves out; the kind is what the
    subject implies: OGRN or INNLE an organisation, OGRNIP an entrepreneur, else a person
  - NumericString for INN, INNLE, OGRN, OGRNIP and SNILS, PrintableString for C
  - the lengths and check digits of INN, INNLE, OGRN, OGRNIP, SNILS, the KPP and C
  - under the 2011 rules an organisation's INN is 00 and its ten digits; under the 2021
    rules it is INNLE, and INN is a natural person's
  - the extensions subjectSignTool (1.2.643.100.111), keyUsage and extendedKeyUsage

  --subject-rules RULES  2011 or 2021 (default: the rules the request shows; INNLE
                         present means 2021)
  --json                 the same as one JSON object, for scripts

Exit status 0 when the request keeps every rule, 1 when one is broken, 2 for usage
errors. "zt request create" and "zt request batch" run the same check on what they
write, under the rules in force, unless --no-check is given.
)");

constexpr std::string_view kRequestBatch =
    N_(R"(Usage: zt request batch FILE.csv --out-dir DIR [--no-check] [--redo NAME[,NAME...]] [common options]

Makes one container and one request (DIR/CONTAINER.csr) per row of FILE.csv. The
header row names the columns: kind, container, and the fields as a --fields file
names them (inn, snils, surname, given-name, common-name, ...), and optionally token
(the row's token: label, serial or PKCS#11 URI). Fields in double
quotes may hold commas; a header with ';' before any ',' makes ';' the separator.
Each row is checked as "zt request create" checks its fields;
a row that fails (its check, or on the token) is recorded and the next row goes on,
and it leaves no container behind. The request written is checked as "zt request
check" does (unless --no-check): one that breaks a rule is recorded with the findings
and not kept, and the next run makes it again for the container. A row whose container and request both exist is
skipped, so the same command can be run again after an interruption; a container
left without its request gets one (as with --existing). A row that differs from its
existing request (a corrected surname, say) is reported, not remade: --redo NAME makes
that container's request again for its key. Blanks around values are ignored, a SNILS
may be written as on the card (112-233-445 95), and "organization" is taken for the
kind organisation. A summary line per row
("line N NAME: done", or the code and description) goes to standard output and to
DIR/summary.txt; on a terminal standard error shows the progress. Exit status 1 when
a row failed. One run at a time works on DIR: a second one waits for the first.

Example FILE.csv:
  kind,container,surname,given-name,common-name,snils,inn,country
  person,ivanova,Иванова,Анна,Иванова Анна,11223344595,500100732259,RU
)");

constexpr std::string_view kRequestCreate =
    N_(R"(Usage: zt request create --kind KIND --container NAME --out FILE [--existing]
                         [--fields FILE] [field options] [--key-algorithm ALG]
                         [--paramset OID] [--subject-rules RULES] [common options]

Makes a new container NAME and writes a PKCS#10 certificate request for it to FILE
(PEM text). When anything fails after the key pair was made, the key pair is removed
again. With --existing, the request is made for the existing container NAME instead.
Prints FILE.

  --kind KIND       organisation, entrepreneur or person
  --container NAME  the container
  --out FILE        the request file (replaced if it exists)
  --existing        use the existing container NAME
  --no-check        do not check the check digits of INN, OGRN, OGRNIP and SNILS,
                    nor the written request (see "zt request check")
  --fields FILE     fields as key=value lines (the keys below without the dashes;
                    blank lines and lines starting with # are skipped); an option
                    given on the command line wins over the file
  --key-algorithm ALG, --paramset OID
                    the new container's key, as for "zt container create"
  --subject-rules RULES
                    2011 (the default) or 2021: an organisation's --inn is then the
                    legal entity's INN (INNLE, ten digits) (sets ZTCORE_SUBJECT_RULES)

Fields (UTF-8; which of them enter the request depends on the kind):
  --inn --ogrn --ogrnip --snils --kpp --surname --given-name --common-name --title
  --organization --unit --street --locality --region --country --email

Before any token work zt checks INN (10 or 12 digits), OGRN (13), OGRNIP (15) and
SNILS (11) with their check digits, KPP (9 characters), the country (two capital
letters, RU), and the fields the kind needs: organisation --common-name
--organization --ogrn --inn; entrepreneur --common-name --surname --given-name
--ogrnip --snils; person --common-name --surname --given-name --snils. A failed check
names the field and exits with 2. After the request is written zt checks it as "zt
request check" does, under the rules in force; a broken rule is printed and fails the
command with exit status 1, keeping the request and the container.
)");

constexpr std::string_view kCert = N_(R"(Usage: zt cert get NAME FILE|- [--der]
       zt cert show NAME|FILE|-
       zt cert install FILE|- NAME
       zt cert install-batch DIR

Run "zt cert ACTION --help" for the details.
)");

constexpr std::string_view kCertInstallBatch = N_(R"(Usage: zt cert install-batch DIR [common options]

Installs every certificate in the folder DIR (each file that holds one, DER, base64 or
PEM; other files are left alone) into the container on the token whose public key it
carries; with no token chosen and several present, on whichever token holds that
container. A certificate that fits no container is recorded as a failure, and so is
one whose container holds another certificate (zt cert install --replace installs a
renewal); one already installed is skipped, so the command can be repeated. One
summary line per certificate goes to standard output and to DIR/install-summary.txt.
Exit status 1 when a certificate could not be installed, or the folder holds none.
)");

constexpr std::string_view kCertGet = N_(R"(Usage: zt cert get NAME FILE|- [--der] [common options]

Writes the certificate of container NAME to FILE as PEM with 64-character lines and a
final newline (what "openssl x509 -in FILE" reads), or with --der as DER. "-" writes
it to standard output; otherwise zt prints FILE.
)");

constexpr std::string_view kCertShow = N_(R"(Usage: zt cert show NAME|FILE|- [common options]

Prints the subject, issuer, serial number, validity, key algorithm of a certificate
and the container on the token whose key it carries ("none on the token" otherwise;
"unknown" with the reason when the token cannot be read).
The certificate is the file FILE (DER, base64 or PEM; "-" for standard input) when
such a file exists, else the certificate of container NAME.
)");

constexpr std::string_view kCertInstall = N_(R"(Usage: zt cert install FILE|- NAME [--replace] [common options]

Installs the certificate in FILE (DER, base64 or PEM; "-" for standard input) into
container NAME, after checking that it carries the container's public key. A
container holds one certificate: with --replace a certificate re-issued for the same
key takes the place of the old one, which is removed only after the new one is
stored (the key pair stays). Prints NAME.
)");

constexpr std::string_view kDump = N_(R"(Usage: zt dump [--json] [common options]

Prints every object of the token that the user can see, with its attributes, on
standard output. Attributes the token does not reveal are left out. --json prints one
JSON array of objects with the members class (CKO_...) and attributes, an array of
objects with the members type (CKA_...) and value (the text the dump shows).
)");

constexpr std::string_view kPin = N_(R"(Usage: zt pin change [--new-pin-file FILE]
       zt pin unblock [--so-pin-file FILE] [--new-pin-file FILE]

Run "zt pin change --help" or "zt pin unblock --help" for the details.
)");

constexpr std::string_view kPinChange = N_(R"(Usage: zt pin change [--new-pin-file FILE] [common options]

Changes the user PIN (C_SetPIN): the current PIN comes as every user PIN does (see
below), the new one from --new-pin-file, else ZT_NEW_PIN, else a prompt on a terminal
(asked twice). Its length is checked against the token's limits first. Prints the
token label.
)");

constexpr std::string_view kPinUnblock =
    N_(R"(Usage: zt pin unblock [--so-pin-file FILE] [--new-pin-file FILE] [common options]

The security officer sets a new user PIN (C_Login as the SO, then C_InitPIN): this
ends a lock after too many wrong user PINs, and gives a token initialised without a
user PIN its first one. The SO PIN comes from --so-pin-file, else ZT_SO_PIN, else a
prompt on a terminal, else ZTCORE_DEFAULT_SO_PIN, else the built-in default; the new
user PIN from --new-pin-file, else ZT_NEW_PIN, else a prompt (asked twice). Prints
the token label.
)");

constexpr std::string_view kError = N_(R"(Usage: zt error CODE

Prints an error code (hexadecimal with 0x, or decimal) with its name and the library's
description, as failure lines show them; exit status 1 for an unknown code. Needs no
token.
)");

constexpr std::array kTopics = {
    HelpTopic{"", kTool, true},
    HelpTopic{"cert", kCert, false},
    HelpTopic{"cert get", kCertGet, true},
    HelpTopic{"cert install", kCertInstall, true},
    HelpTopic{"cert install-batch", kCertInstallBatch, true},
    HelpTopic{"cert show", kCertShow, true},
    HelpTopic{"container", kContainer, false},
    HelpTopic{"container create", kContainerCreate, true},
    HelpTopic{"container delete", kContainerDelete, true},
    HelpTopic{"container list", kContainerList, true},
    HelpTopic{"dump", kDump, true},
    HelpTopic{"error", kError, false},
    HelpTopic{"pin", kPin, false},
    HelpTopic{"pin change", kPinChange, true},
    HelpTopic{"pin unblock", kPinUnblock, true},
    HelpTopic{"report", kReport, true},
    HelpTopic{"request", kRequest, false},
    HelpTopic{"request batch", kRequestBatch, true},
    HelpTopic{"request check", kRequestCheck, false},
    HelpTopic{"request create", kRequestCreate, true},
    HelpTopic{"request renew", kRequestRenew, true},
    HelpTopic{"token", kToken, false},
    HelpTopic{"token init", kTokenInit, false},
    HelpTopic{"token list", kTokenList, false},
};

}  // namespace

std::span<const HelpTopic> HelpTopics() { return kTopics; }

int PrintHelp(std::string_view topic) {
  const std::span<const HelpTopic> topics = kTopics;
  const auto found = std::ranges::find(topics, topic, &HelpTopic::topic);
  if (found == topics.end()) throw UsageError(TrFormat("no help for '%s'", std::string(topic).c_str()));
  // The texts are messages like any other: a catalogue may give them in its language.
  std::fputs(Tr(std::string(found->text).c_str()), stdout);
  if (found->commonOptions) std::fputs(Tr(std::string(kCommon).c_str()), stdout);
  return kExitSuccess;
}

}  // namespace zt::tool
