/* folio-consumer: a program of the platform that uses the installed Folio
 * libraries. It deciphers an enciphered page as the image server delivers it
 * (libpicseal, initial table), loads the picture (libpicgate, which also
 * unwraps scanner TIFF files through libscanwrap), resamples it (libpixmill)
 * and saves it as a JPEG file.
 *
 *   folio-consumer ENCIPHERED_PAGE OUT.jpg WIDTH HEIGHT
 */
#include <folio/handle.h>
#include <folio/picgate.h>
#include <folio/picseal.h>
#include <folio/pixmill.h>
#include <folio/scanwrap.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: folio-consumer ENCIPHERED_PAGE OUT.jpg WIDTH HEIGHT\n", stderr);
        return 2;
    }
    int width = atoi(argv[3]), height = atoi(argv[4]);

    char plain[] = "/tmp/folio-consumer-XXXXXX";
    int fd = mkstemp(plain);
    if (fd < 0) {
        perror("folio-consumer: temporary file");
        return 1;
    }
    close(fd);

    int status = 1;
    FolioHandle picture = NULL, resampled = NULL;
    long deciphered = fnImageDecrypt(argv[1], plain);
    if (deciphered != PICSEAL_OK) {
        fprintf(stderr, "folio-consumer: deciphering failed (%ld)\n", deciphered);
        goto done;
    }
    printf("scanner TIFF: %s\n", IsScanwrap(plain) ? "yes" : "no");
    picture = LoadImageFromFile(plain);
    if (picture == NULL) {
        fprintf(stderr, "folio-consumer: %s\n", GetLastErrorMsg());
        goto done;
    }
    resampled = PXMImgResample(picture, width, height, 0);
    if (resampled == NULL) {
        fprintf(stderr, "folio-consumer: %s\n", PXMGetLastErrorInfo());
        goto done;
    }
    ImageFileOptions options = {sizeof(ImageFileOptions), PICGATE_TYPE_JPEG, 0, 90};
    if (!SaveImageToFile(resampled, argv[2], &options)) {
        fprintf(stderr, "folio-consumer: %s\n", GetLastErrorMsg());
        goto done;
    }
    printf("wrote %s (%d x %d)\n", argv[2], width, height);
    status = 0;

done:
    if (resampled != NULL) FolioMemFree(resampled);
    if (picture != NULL) FolioMemFree(picture);
    unlink(plain);
    return status;
}
