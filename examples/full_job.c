/*
 * The whole job through ztcore.h, one step per call of the program:
 *
 *   ztcore-example request CONTAINER REQUEST_FILE      new container + PKCS#10 request
 *   ztcore-example install CONTAINER CERTIFICATE_FILE READBACK_FILE
 *                                                      install the issued certificate, read it back
 *   ztcore-example dump                                print every object of the token
 *
 * The certificate is issued outside the library (by a CA). The user PIN comes from
 * the environment ZT_PIN, else the library's default is used. Arguments are ASCII here.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ztcore.h>

/* ASCII to UTF-16; the caller frees the result. */
static ZtUtf16Char* Widen(const char* text) {
  size_t length = strlen(text);
  ZtUtf16Char* wide = calloc(length + 1, sizeof(ZtUtf16Char));
  if (wide == NULL) return NULL;
  for (size_t i = 0; i < length; ++i) wide[i] = (unsigned char)text[i];
  return wide;
}

static int Report(const char* step) {
  uint32_t code = GetErrorCode();
  const ZtUtf16Char* description = GetErrorDescription(code);
  fprintf(stderr, "%s failed: error 0x%x (", step, (unsigned)code);
  for (const ZtUtf16Char* c = description; *c != 0; ++c) {
    /* UTF-16 to UTF-8 for the Basic Multilingual Plane, which holds every description. */
    if (*c < 0x80) {
      fputc((int)*c, stderr);
    } else if (*c < 0x800) {
      fputc(0xC0 | (*c >> 6), stderr);
      fputc(0x80 | (*c & 0x3F), stderr);
    } else {
      fputc(0xE0 | (*c >> 12), stderr);
      fputc(0x80 | ((*c >> 6) & 0x3F), stderr);
      fputc(0x80 | (*c & 0x3F), stderr);
    }
  }
  fputs(")\n", stderr);
  return 1;
}

static int MakeRequest(const ZtUtf16Char* container, const ZtUtf16Char* requestFile) {
  ZtCertRequest request;
  memset(&request, 0, sizeof request);
  request.kind = ZT_REQUEST_ORGANISATION;
  request.containerName = container;
  request.inn = u"007707083893";
  request.ogrn = u"1027700132195";
  request.kpp = u"773601001";
  request.snils = u"11223344595";
  request.surname = u"Иванов";
  request.givenName = u"Иван Иванович";
  request.commonName = u"ООО «Ромашка»";
  request.title = u"Генеральный директор";
  request.organization = u"ООО «Ромашка»";
  request.organizationalUnit = u"Руководство";
  request.street = u"ул. Примерная, д. 1";
  request.locality = u"г. Москва";
  request.stateOrProvince = u"77 г. Москва";
  request.country = u"RU";
  request.email = u"info@romashka.example";
  if (!CreateCertificateRequest(&request, requestFile)) return Report("CreateCertificateRequest");
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s request CONTAINER REQUEST_FILE | install CONTAINER CERTIFICATE_FILE READBACK_FILE | dump\n",
            argv[0]);
    return 2;
  }
  const char* pin = getenv("ZT_PIN");
  ZtUtf16Char* widePin = pin ? Widen(pin) : NULL;
  int initialised = Init(widePin);
  free(widePin);
  if (!initialised) return Report("Init");

  int status = 2;
  if (strcmp(argv[1], "request") == 0 && argc == 4) {
    ZtUtf16Char* container = Widen(argv[2]);
    ZtUtf16Char* requestFile = Widen(argv[3]);
    status = (container && requestFile) ? MakeRequest(container, requestFile) : 1;
    if (status == 0) printf("request for %s written to %s\n", argv[2], argv[3]);
    free(container);
    free(requestFile);
  } else if (strcmp(argv[1], "install") == 0 && argc == 5) {
    ZtUtf16Char* container = Widen(argv[2]);
    ZtUtf16Char* certificateFile = Widen(argv[3]);
    ZtUtf16Char* readbackFile = Widen(argv[4]);
    if (!container || !certificateFile || !readbackFile) {
      status = 1;
    } else if (!SetCertificateToContainer(certificateFile, container)) {
      status = Report("SetCertificateToContainer");
    } else if (!GetCertificate(container, readbackFile)) {
      status = Report("GetCertificate");
    } else {
      printf("certificate installed in %s and read back to %s\n", argv[2], argv[4]);
      status = 0;
    }
    free(container);
    free(certificateFile);
    free(readbackFile);
  } else if (strcmp(argv[1], "dump") == 0 && argc == 2) {
    Test();
    fflush(stdout);
    status = 0;
  } else {
    fprintf(stderr, "unknown or incomplete command: %s\n", argv[1]);
  }
  return status;
}
